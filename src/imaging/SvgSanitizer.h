#pragma once

// What may reach an image decoder. Images come from outside: project files,
// the catalogue, collections, the AI service, files the user picks. An SVG
// can name other files (an <image> by path or URL, a style sheet, a <use> of
// another document, an external entity), and QtSvg opens what it names. So
// every decode site passes its bytes through decodableImageBytes() first:
// markup is rewritten with only internal references ("#id") and embedded
// data: images left, and whatever could not be rewritten is refused.
//
// Pure functions, safe on any thread.

#include <QByteArray>

#include <optional>

namespace vellumo {

// The SVG text rewritten without any reference to another file or address:
// href / xlink:href on any element keeps only "#fragment" and data: images
// (an embedded SVG is itself rewritten); CSS url() keeps only "#fragment";
// @import rules, processing instructions (xml-stylesheet), the document type
// with its entities, unresolved entity references and comments are dropped.
// Empty when the text is not well-formed XML.
std::optional<QByteArray> sanitizeSvg(const QByteArray& svg);

// The bytes an image decoder may be given: markup (anything whose first
// character is "<", whatever its encoding) comes out of sanitizeSvg;
// gzip-compressed data, which Qt would read as a compressed SVG, is refused;
// every other format is returned as it is. Empty when refused.
std::optional<QByteArray> decodableImageBytes(const QByteArray& bytes);

} // namespace vellumo
