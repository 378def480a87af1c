/*
 * Keeps the document both as fields and as the edit's text, and renders the fields again to tell
 * whether the two still agree.
 */
#include "reader/DocumentFields.h"

#include "reader/ControlIds.h"
#include "reader/KovalenView.h"

std::string DocumentText(const DocumentFields& fields)
{
    std::string text;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            text += "\r\n";
        text += fields[i].label.empty() ? fields[i].value : fields[i].label + ": " + fields[i].value;
    }
    return text;
}

void ShowDocument(CKovalenView& view, DocumentFields fields)
{
    // Rendered first, because the next line moves fields away.
    const std::string text = DocumentText(fields);
    view.Shared().SetDocumentFields(std::move(fields));
    view.SetItemText(IDC_DOCUMENT, text);
}

DocumentFields CurrentDocument(CKovalenView& view)
{
    const std::string text = view.GetItemText(IDC_DOCUMENT);
    DocumentFields fields = view.Shared().DocumentFieldsSnapshot();
    if (DocumentText(fields) == text)
        return fields;
    fields.clear();
    // The <= keeps an empty last line: "A\r\n" gives "A", then at is 3, the text's size, and an
    // empty field follows. Empty text gives no field.
    for (std::size_t at = 0; !text.empty() && at <= text.size();) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos)
            end = text.size();
        fields.push_back({"", text.substr(at, end - at)});
        at = end + 2;
    }
    return fields;
}
