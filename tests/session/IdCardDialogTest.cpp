// The identity-card read through the dialog on the offscreen platform: the
// result line, the card's text in the document edit, the photo files and the
// picture with the decoder plug-in; the text alone without it; and a failed
// record read that leaves the edit and the picture as they were.
#include "tests/app/DialogHelpers.h"

#include "idcard/IdCardText.h"
#include "reader/ControlIds.h"
#include "tests/support/VReader.h"

#include <QAbstractButton>
#include <QColor>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

// Any well-formed key: an identity card does not use it.
const char* const ANY_KEY = "L898902C<369080619406236";

fs::path RecordFile(const char* name) { return fs::path(CVirtualReader::DataDir()) / name; }

Bytes ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The photo block of a record: after the header and the text block.
Bytes PhotoBlock(const Bytes& record)
{
    const std::size_t text = record[0] << 8 | record[1];
    const std::size_t photo = record[2] << 8 | record[3];
    const auto start = record.begin() + 6 + static_cast<std::ptrdiff_t>(text);
    return Bytes(start, start + static_cast<std::ptrdiff_t>(photo));
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Caption(QWidget* dialog) { return Find<QAbstractButton>(dialog, IDC_READ)->text().toStdString(); }

QLabel* Picture(QWidget* dialog) { return Find<QLabel>(dialog, IDC_PICTURE); }

// A picture the read must leave alone when it has no photo to show.
QPixmap Sentinel()
{
    QPixmap pixmap(5, 7);
    pixmap.fill(QColor(200, 30, 30));
    return pixmap;
}

// A dialog on the virtual reader's slot, shown so visibility is real.
struct IdCardRead {
    CVirtualReader reader;
    CKovalenDlg dialog;

    explicit IdCardRead(std::vector<std::string> args) : reader(std::move(args))
    {
        std::lock_guard<std::mutex> guard(dialog.Shared().m_lock);
        dialog.Shared().m_strReader = reader.ReaderName();
    }
    ~IdCardRead() { dialog.done(0); }

    // One single read by button 1006; true once the caption is back.
    bool Run()
    {
        dialog.show();
        Find<QComboBox>(&dialog, IDC_MRZ)->setEditText(QString::fromLatin1(ANY_KEY));
        Click(&dialog, IDC_READ);
        if (Caption(&dialog) != "停止")
            return false;
        return ServeUntil([this] { return Caption(&dialog) == "读取"; });
    }
};

std::vector<std::string> ReaderArgs(const char* file, std::vector<std::string> extra = {})
{
    std::vector<std::string> args = {"--card", "idcard", "--idcard", RecordFile(file).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

struct PhotoCase {
    const char* file;
    const char* firstLine;
    const char* nameLine;    // the name line up to the field's padding
    const char* screenshot;  // file name under artifacts/, or null
};

const PhotoCase PHOTO_CASES[] = {
    {"idcard-resident.bin", "居民身份证", "姓名: \t热依拉·阿不都热合曼·艾尔肯江", "dialog-idcard.png"},
    {"idcard-permit-j.bin", "港澳台居民居住证", "姓名: \t陈家豪", nullptr},
    {"idcard-foreign-i.bin", "外国人永久居留身份证", "Name: SMITH, JOHN MICHAEL", nullptr},
};

void SaveScreenshot(QWidget* dialog, const char* name)
{
    const fs::path dir = fs::path(KOVALEN_BINARY_DIR) / "artifacts";
    fs::create_directories(dir);
    EXPECT_TRUE(dialog->grab().save(QString::fromStdString((dir / name).string()), "PNG"));
}

TEST(IdCardDialog, ReadWithThePluginShowsTheTextAndThePhoto)
{
    for (const PhotoCase& c : PHOTO_CASES) {
        SCOPED_TRACE(c.file);
        const Bytes record = ReadBytes(RecordFile(c.file));
        ASSERT_GT(record.size(), IDCARD_TEXT_RECORD_SIZE);
        CScratchDir dir;
        fs::create_directory("Logs");
        fs::copy_file(WLTRS_PLUGIN_PATH, dir.Path() / "WltRS.so");
        IdCardRead read(ReaderArgs(c.file));
        ASSERT_TRUE(read.reader.Ok());
        // Hidden, as a passport read without a face leaves it.
        Picture(&read.dialog)->hide();
        ASSERT_TRUE(read.Run());

        const std::string log = LogText(&read.dialog);
        EXPECT_TRUE(Contains(log, "=> RF_IDCard_ReadInfor( ): return: 0x9000;\n")) << log;
        EXPECT_TRUE(Contains(log, "Num. 0001; Err 0000;")) << log;
        const std::string document = TextOf(&read.dialog, IDC_DOCUMENT);
        EXPECT_EQ(document.rfind(std::string(c.firstLine) + "\r\n", 0), 0u) << document;
        EXPECT_TRUE(Contains(document, std::string("\r\n") + c.nameLine)) << document;
        EXPECT_EQ(document, IdCardTextOf(record.data() + 6));

        const Bytes wlt = ReadBytes("id.wlt");
        EXPECT_EQ(wlt.size(), PhotoBlock(record).size());
        EXPECT_TRUE(wlt == PhotoBlock(record)) << "id.wlt differs from the record's photo block";
        const QImage bitmap(QStringLiteral("id.bmp"));
        ASSERT_FALSE(bitmap.isNull());
        QLabel* picture = Picture(&read.dialog);
        EXPECT_TRUE(picture->isVisible());
        ASSERT_FALSE(picture->pixmap().isNull());
        // The picture shows this card's bitmap at its own size.
        EXPECT_EQ(picture->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
                  bitmap.convertToFormat(QImage::Format_RGB32))
            << "the picture is not id.bmp at its own size";
        if (c.screenshot)
            SaveScreenshot(&read.dialog, c.screenshot);
    }
}

TEST(IdCardDialog, ReadWithoutThePluginShowsTheTextOnly)
{
    const Bytes record = ReadBytes(RecordFile("idcard-resident.bin"));
    ASSERT_GT(record.size(), IDCARD_TEXT_RECORD_SIZE);
    CScratchDir dir;
    fs::create_directory("Logs");
    IdCardRead read(ReaderArgs("idcard-resident.bin"));
    ASSERT_TRUE(read.reader.Ok());
    Picture(&read.dialog)->setPixmap(Sentinel());
    const qint64 before = Picture(&read.dialog)->pixmap().cacheKey();
    ASSERT_TRUE(read.Run());

    const std::string log = LogText(&read.dialog);
    EXPECT_TRUE(Contains(log, "=> RF_IDCard_ReadInfor( ): return: 0x9000;\n")) << log;
    EXPECT_TRUE(Contains(log, "Num. 0001; Err 0000;")) << log;
    EXPECT_EQ(TextOf(&read.dialog, IDC_DOCUMENT), IdCardTextOf(record.data() + 6));
    EXPECT_FALSE(fs::exists("id.wlt"));
    EXPECT_FALSE(fs::exists("id.bmp"));
    EXPECT_EQ(Picture(&read.dialog)->pixmap().cacheKey(), before);
    // The picture left from before is not shown beside this card's text.
    EXPECT_TRUE(Picture(&read.dialog)->isHidden());
}

TEST(IdCardDialog, FailedRecordReadCountsAnErrorAndLeavesTheEditAlone)
{
    CScratchDir dir;
    fs::create_directory("Logs");
    fs::copy_file(WLTRS_PLUGIN_PATH, dir.Path() / "WltRS.so");
    IdCardRead read(ReaderArgs("idcard-resident.bin", {"--sw", "FFB1=6A82"}));
    ASSERT_TRUE(read.reader.Ok());
    const std::string earlier = "上一张卡\r\n姓名: \t某人";
    read.dialog.SetItemText(IDC_DOCUMENT, earlier);
    Picture(&read.dialog)->setPixmap(Sentinel());
    const qint64 before = Picture(&read.dialog)->pixmap().cacheKey();
    ASSERT_TRUE(read.Run());

    const std::string log = LogText(&read.dialog);
    EXPECT_TRUE(Contains(log, "Num. 0001; Err 0001;")) << log;
    EXPECT_FALSE(Contains(log, "RF_IDCard_ReadInfor")) << log;
    EXPECT_EQ(TextOf(&read.dialog, IDC_DOCUMENT), earlier);
    EXPECT_FALSE(fs::exists("id.wlt"));
    EXPECT_EQ(Picture(&read.dialog)->pixmap().cacheKey(), before);
}

} // namespace
