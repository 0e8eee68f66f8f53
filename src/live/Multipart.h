#pragma once

// multipart/form-data bodies written by hand, as a browser writes a form
// with a file field.

#include <QByteArray>
#include <QString>

#include <vector>

namespace vellumo {

struct MultipartField
{
    QByteArray name;
    QByteArray content;
    // A file field carries a file name and a content type.
    bool isFile = false;
    QString fileName;
    QByteArray contentType;
};

struct MultipartBody
{
    QByteArray contentType; // "multipart/form-data; boundary=…"
    QByteArray body;
};

// A fresh random boundary per body. Names and file names are escaped as
// browsers do (line breaks and double quotes percent-encoded), so a file
// name can never close its header line.
MultipartBody buildMultipart(const std::vector<MultipartField>& fields);

} // namespace vellumo
