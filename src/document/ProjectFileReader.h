#pragma once

// Reading a project file's text: parse, validate, refuse a newer format.

#include "core/Json.h"
#include "document/JsonParser.h"
#include "document/ProjectFile.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vellumo {

// A value that is not a project file; the message names the first field that
// is wrong.
class FichierProjetInvalideErreur : public std::runtime_error
{
public:
    static constexpr std::string_view PREFIX = "[Vellumo:ProjectService] Fichier .vlmdoc invalide :";
    explicit FichierProjetInvalideErreur(std::string_view detail);
};

// A file of a format newer than this program reads.
class FormatTropRecentErreur : public std::runtime_error
{
public:
    static constexpr std::string_view NAME = "FormatTropRecentErreur";
    explicit FormatTropRecentErreur(std::string version);

    const std::string& version() const { return m_version; }

private:
    std::string m_version;
};

bool isFormatTropRecent(const std::exception& error);
bool isFormatTropRecent(const std::exception_ptr& error);

// Throws FichierProjetInvalideErreur unless `value` has the shape of a
// project file. The elements' fields and the assets are not checked.
void validerFichierProjet(const Json& value);

// Whether `version` is newer than `reference`, part by part ("1.0.1" and "2"
// are newer than "1.0"; "1.0.0" and "abc" are not). Parts are compared as
// whole numbers of any length.
bool estVersionPlusRecente(std::string_view version, std::string_view reference = "1.0");

// The file's text as a ProjectFile. Throws JsonParseError for a text that is
// not JSON, FichierProjetInvalideErreur, or FormatTropRecentErreur; nothing
// is filled in that the file did not hold.
ProjectFile lireFichierProjet(std::string_view text);

} // namespace vellumo
