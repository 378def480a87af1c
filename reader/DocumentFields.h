// The document text (edit 1015) as the data it is made of: labelled lines
// whose values come from the card. The text is rendered from them, so a
// front end that must not let card bytes pass as its own lines (the command
// line, JSON) takes the values as values instead of splitting the text.
#pragma once

#include <string>
#include <vector>

class CKovalenView;

struct DocumentField {
    std::string label;   // ours: "姓名"; empty for a line of card data alone
    std::string value;   // the card's, as shown
};
using DocumentFields = std::vector<DocumentField>;

// "label: value" (or the value alone when the label is empty), lines joined by CR LF.
std::string DocumentText(const DocumentFields& fields);

// Sets the document edit to the text of fields and keeps the fields with
// the shared state.
void ShowDocument(CKovalenView& view, DocumentFields fields);

// The document's fields when they are what the edit shows; otherwise (the
// edit was set by other means) one field per line of the edit's text, each
// a value without a label.
DocumentFields CurrentDocument(CKovalenView& view);
