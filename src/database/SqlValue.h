#pragma once

#include <QByteArray>
#include <QString>

#include <concepts>
#include <optional>
#include <variant>
#include <vector>

namespace vellumo {

// One SQL value: null, integer, real, text or blob. Bound parameters are
// built from plain C++ values:
//   db.exec(sql, {id, name, 3, 0.5, nullptr, std::optional<QString>{}});
// A QString is always text (a null QString binds ''); use nullptr or an
// empty std::optional for NULL. bool binds 0 or 1.
class SqlValue
{
public:
    enum class Type { Null, Integer, Real, Text, Blob };

    SqlValue() = default;
    SqlValue(std::nullptr_t) { }
    template <std::integral T>
    SqlValue(T v)
        : m_value(static_cast<qint64>(v))
    {
    }
    template <std::floating_point T>
    SqlValue(T v)
        : m_value(static_cast<double>(v))
    {
    }
    SqlValue(const QString& v)
        : m_value(v)
    {
    }
    SqlValue(const char* utf8)
        : m_value(QString::fromUtf8(utf8))
    {
    }
    SqlValue(const std::string& utf8)
        : m_value(QString::fromStdString(utf8))
    {
    }
    SqlValue(const QByteArray& blob)
        : m_value(blob)
    {
    }
    template <class T>
    SqlValue(const std::optional<T>& v)
    {
        if (v)
            *this = SqlValue(*v);
    }

    Type type() const { return static_cast<Type>(m_value.index()); }
    bool isNull() const { return type() == Type::Null; }

    // Conversions follow SQLite's own: null reads as 0, 0.0 or "";
    // text holding a number reads as that number.
    qint64 toInteger() const;
    double toReal() const;
    QString toText() const;
    QByteArray toBlob() const;
    std::optional<QString> toOptionalText() const;
    std::optional<qint64> toOptionalInteger() const;

    friend bool operator==(const SqlValue&, const SqlValue&) = default;

private:
    std::variant<std::monostate, qint64, double, QString, QByteArray> m_value;
};

using SqlParams = std::vector<SqlValue>;

} // namespace vellumo
