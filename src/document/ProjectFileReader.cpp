/*
 * Reads and checks a project file's text: it strips a byte-order mark, parses the JSON with asset
 * data decoded along the way, validates the required fields, refuses a format_version newer than
 * 1.0, and then builds the ProjectFile. Version comparison splits at dots and compares each part's
 * leading digits as whole numbers. Failures are thrown as FichierProjetInvalideErreur, with a
 * fixed prefix, or as FormatTropRecentErreur, which carries the version.
 */
#include "document/ProjectFileReader.h"

namespace vellumo {

namespace {

[[noreturn]] void invalid(std::string_view detail)
{
    throw FichierProjetInvalideErreur(detail);
}

bool isNonEmptyString(const Json* v)
{
    // A missing value, a non-string and an empty string all fail.
    return v && v->is_string() && !v->get_ref<const std::string&>().empty();
}

// The leading digits of a version part without leading zeros ("" for 0).
std::string_view numberOfPart(std::string_view part)
{
    // Example: "007rc" keeps the digits "007" and drops the zeros to give "7"; "0" and "abc" both
    // give "".
    size_t end = 0;
    while (end < part.size() && part[end] >= '0' && part[end] <= '9')
        ++end;
    size_t start = 0;
    while (start < end && part[start] == '0')
        ++start;
    return part.substr(start, end - start);
}

std::vector<std::string_view> versionParts(std::string_view version)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        const size_t dot = version.find('.', start);
        // Every dot yields a part, so "1." gives ["1", ""] and "" gives [""].
        parts.push_back(numberOfPart(version.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start)));
        if (dot == std::string_view::npos)
            return parts;
        start = dot + 1;
    }
}

// Compares two whole numbers written without leading zeros.
int compareDigits(std::string_view a, std::string_view b)
{
    // Without leading zeros, the longer string is the larger number ("10" beats "9"); at equal
    // length, lexical order is numeric order.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

std::string invalidFileMessage(std::string_view prefix, std::string_view detail)
{
    std::string message;
    message.reserve(prefix.size() + 1 + detail.size());
    // The prefix and the detail are joined by a single space.
    message.append(prefix).append(1, ' ').append(detail);
    return message;
}

} // namespace

FichierProjetInvalideErreur::FichierProjetInvalideErreur(std::string_view detail)
    : std::runtime_error(invalidFileMessage(PREFIX, detail))
{
}

FormatTropRecentErreur::FormatTropRecentErreur(std::string version)
    : std::runtime_error("[Vellumo:ProjectService] Format " + version + " plus récent que 1.0 : fichier refusé (règle D-7)")
    , m_version(std::move(version))
{
}

bool isFormatTropRecent(const std::exception& error)
{
    return dynamic_cast<const FormatTropRecentErreur*>(&error) != nullptr;
}

bool isFormatTropRecent(const std::exception_ptr& error)
{
    // A null pointer is false; otherwise the exception is rethrown to test its type, and any other
    // type is false.
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const FormatTropRecentErreur&) {
        return true;
    } catch (...) {
        return false;
    }
}

void validerFichierProjet(const Json& value)
{
    // Checks run in order and the first failure throws, so the message names the first wrong
    // field.
    if (!value.is_object())
        invalid("le contenu n'est pas un objet JSON valide");
    if (!isNonEmptyString(jsonFind(value, "format_version")))
        invalid("champ \"format_version\" absent ou invalide — le fichier n'est peut-être pas un projet Vellumo");
    const Json* metadata = jsonFind(value, "metadata");
    if (!jsonIsObject(metadata))
        invalid("champ \"metadata\" absent");
    if (!isNonEmptyString(jsonFind(*metadata, "id")))
        invalid("champ \"metadata.id\" absent ou invalide");
    // The name must be a string but may be empty, unlike the id.
    if (const Json* name = jsonFind(*metadata, "name"); !name || !name->is_string())
        invalid("champ \"metadata.name\" absent ou invalide");
    const Json* canvas = jsonFind(value, "canvas");
    if (!jsonIsObject(canvas))
        invalid("champ \"canvas\" absent");
    if (!jsonNumber(*canvas, "width") || !jsonNumber(*canvas, "height"))
        invalid("champ \"canvas.width\" ou \"canvas.height\" absent ou invalide");
    if (!jsonIsArray(jsonFind(value, "elements")))
        invalid("champ \"elements\" absent ou invalide (doit être un tableau)");
    // folders may be absent or null, but nothing else that is not an array.
    if (const Json* folders = jsonFind(value, "folders"); folders && !folders->is_null() && !folders->is_array())
        invalid("champ \"folders\" invalide (doit être un tableau)");
}

bool estVersionPlusRecente(std::string_view version, std::string_view reference)
{
    const auto mine = versionParts(version);
    const auto theirs = versionParts(reference);
    // A missing part counts as "", that is 0, so "1.0.0" equals "1.0", while "1.0.1" is newer
    // because its third part "1" beats "".
    for (size_t i = 0; i < std::max(mine.size(), theirs.size()); ++i) {
        const std::string_view a = i < mine.size() ? mine[i] : std::string_view();
        const std::string_view b = i < theirs.size() ? theirs[i] : std::string_view();
        if (const int c = compareDigits(a, b); c != 0)
            return c > 0;
    }
    return false;
}

ProjectFile lireFichierProjet(std::string_view text)
{
    // A byte-order mark is not part of the text, as a decoder reads it.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    // The assets' data is decoded as it is read: a picture's text is never
    // held beside its bytes.
    std::vector<QByteArray> taken;
    // The taker holds `taken` by reference and fills it during parsing; the bytes are handed on
    // with the value below.
    Json value = parseJson(text, takeAssetData(taken));
    // Validation comes before the version check, so a file without format_version is reported
    // invalid rather than too new.
    validerFichierProjet(value);
    const std::string version = jsonStringOr(value, "format_version", "");
    if (estVersionPlusRecente(version))
        throw FormatTropRecentErreur(version);
    return projectFileFromJson(std::move(value), std::move(taken));
}

} // namespace vellumo
