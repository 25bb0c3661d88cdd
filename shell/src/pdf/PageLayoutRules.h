#pragma once

#include <QPageLayout>
#include <QString>

namespace gx {

// What a document's @page rules ask for: the `size` value and the four
// margins as CSS texts (empty when the document does not say).
struct RequestedPage
{
    QString size;
    QString marginTop;
    QString marginRight;
    QString marginBottom;
    QString marginLeft;
};

// The paper and margins for printing or Save as PDF: what the document asks
// for, and the engine's usual Letter with 1 cm margins for whatever it does
// not (or asks for in a form that is not understood).
QPageLayout pageLayoutFor(const RequestedPage &requested);

// A script for the page that answers its @page rules as JSON
// ({"size": …, "marginTop": …}); read back with requestedPageFromJson.
QString requestedPageScript();
RequestedPage requestedPageFromJson(const QString &json);

} // namespace gx
