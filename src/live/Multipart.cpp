/*
 * Builds a multipart/form-data body by hand. A random boundary is drawn again until no field's
 * content contains it. Each field is then written as a part with its Content-Disposition header,
 * and file fields add a file name and a content type. A closing boundary line ends the body.
 */
#include "live/Multipart.h"

#include <QRandomGenerator>

namespace vellumo {

namespace {

// Only LF, CR and the double quote are percent-encoded; e.g. a"b becomes a%22b, so a value can
// neither end its quoted string nor break the header line.
QByteArray escapeHeaderValue(const QByteArray& text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\n')
            out += "%0A";
        else if (c == '\r')
            out += "%0D";
        else if (c == '"')
            out += "%22";
        else
            out += c;
    }
    return out;
}

QByteArray newBoundary()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray boundary("----VellumoBoundary");
    for (int i = 0; i < 24; ++i)
        boundary += alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)];
    return boundary;
}

} // namespace

MultipartBody buildMultipart(const std::vector<MultipartField>& fields)
{
    QByteArray boundary;
    // A boundary must not occur in any content; with 24 random characters a
    // clash is improbable, but a PNG is arbitrary bytes.
    for (bool clash = true; clash;) {
        boundary = newBoundary();
        clash = false;
        for (const MultipartField& f : fields)
            clash = clash || f.content.contains(boundary);
    }

    MultipartBody out;
    out.contentType = "multipart/form-data; boundary=" + boundary;
    for (const MultipartField& f : fields) {
        out.body += "--" + boundary + "\r\n";
        out.body += "Content-Disposition: form-data; name=\"" + escapeHeaderValue(f.name) + '"';
        if (f.isFile) {
            out.body += "; filename=\"" + escapeHeaderValue(f.fileName.toUtf8()) + "\"\r\n";
            out.body += "Content-Type: " + (f.contentType.isEmpty() ? QByteArray("application/octet-stream") : f.contentType);
        }
        // The blank line ends the part's headers; the content follows byte for byte.
        out.body += "\r\n\r\n";
        out.body += f.content;
        out.body += "\r\n";
    }
    out.body += "--" + boundary + "--\r\n";
    return out;
}

} // namespace vellumo
