#pragma once

#include "documents/word/WordNames.h"
#include "documents/xml/DetachedXMLNode.h"
#include "documents/xml/XMLDocument.h"

#include <QByteArrayView>

#include <optional>
#include <utility>
#include <vector>

// The rules every Word part parser shares: how a part becomes a tree, how children and attributes
// are looked up, how an on/off value reads, and how elements of the main document are made.
namespace lectoria::wordxml {

// The entity check and the parse of one part. Throws DocumentArchive::Refusal (declaresEntities,
// tooLarge for more elements than a tree may hold) or XMLError.
XMLDocument parsePartXML(QByteArrayView data);

std::vector<XMLNode> childElements(XMLNode element);
XMLNode firstChild(XMLNode element, QStringView localName, QStringView namespaceURI);
std::optional<QString> attributeValue(XMLNode element, QStringView localName, QStringView namespaceURI);
// The on/off reading of an element such as b: missing element off, missing val on, "0", "false"
// and "off" (any case) off, anything else on.
bool isOnValue(XMLNode element, QStringView namespaceURI);
bool isOffValue(QStringView value);
// The deepest element level below and including `root` (root alone is 1), without recursion.
int maximumElementDepth(XMLNode root);

// Whether the element is an mc:AlternateContent (matched by local name, any namespace).
bool isAlternateContent(XMLNode element);
// The branch of an alternate content that is read: its first choice, or its fallback when it offers
// none. The style pass and the importer both take this one, so a list in a text box is numbered once.
XMLNode readBranch(XMLNode alternateContent);
// The text boxes (txbxContent in `namespaceURI`) below `container` in document order, in the read
// branch of alternate content only; a text box inside a text box is left to the outer one.
std::vector<XMLNode> textBoxesIn(XMLNode container, QStringView namespaceURI);

// A decimal integer with an optional leading sign and nothing else; huge values saturate at 10^18.
std::optional<qint64> parseInteger(QStringView text);
std::optional<qint64> parseInteger(const std::optional<QString>& text);
// A finite decimal number; texts such as nan or inf are not numbers here.
std::optional<double> parseNumber(const std::optional<QString>& text);

// An element prefix:localName in the Word namespace with the attributes sorted by name.
DetachedXMLNode newElement(
    QStringView localName, const WordNames& names, const std::vector<std::pair<QString, QString>>& attributes = {});
// Sets prefix:localName in the Word namespace on `element`.
void setWordAttribute(XMLNode element, QStringView localName, const QString& value, const WordNames& names);
// Removes the attribute written prefix:localName.
void removeWordAttribute(XMLNode element, QStringView localName, const WordNames& names);

} // namespace lectoria::wordxml
