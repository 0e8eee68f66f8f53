#pragma once

// What the AI background client answers. Every failure is a value with one
// of the service codes below, never an exception: the dialog turns the code
// into a translated message and a telemetry report.

#include "core/ImageSource.h"

#include <QString>

#include <optional>

namespace vellumo {

struct MoteurFondIA;

namespace codes_fond_ia {
inline constexpr char E_NON_PARTIE[] = "E_NON_PARTIE"; // the URL scope refused: nothing left
inline constexpr char E_RESEAU[] = "E_RESEAU";         // no answer
inline constexpr char E_CREDITS[] = "E_CREDITS";       // HTTP 402
inline constexpr char E_REFUS[] = "E_REFUS";           // content rejected
inline constexpr char E_MOTEUR[] = "E_MOTEUR";         // engine or resolution unavailable
inline constexpr char E_CLE[] = "E_CLE";               // HTTP 401 or 403: the account key was refused
inline constexpr char E_SERVICE[] = "E_SERVICE";       // anything else, time-outs included
inline constexpr char E_IMAGE[] = "E_IMAGE";           // the image cannot be used
} // namespace codes_fond_ia

// One request to the image service.
struct DemandePasse
{
    const MoteurFondIA* moteur = nullptr;
    QString consigne;
    QString ratio;
    ImageSourcePtr reference; // a data URL; null for none
};

// The answer to one request.
struct ResultatPasse
{
    bool ok = false;
    ImageSourcePtr image; // a data URL
    std::optional<double> creditsConsommes;
    std::optional<QString> requestId;

    QString code;
    QString detail;
    // The service had accepted, and charged, the request.
    bool apresDebit = false;
    // An https link, with E_CREDITS only.
    std::optional<QString> lienRecharge;

    static ResultatPasse echec(QString code, QString detail, bool apresDebit = false)
    {
        ResultatPasse r;
        r.code = std::move(code);
        r.detail = std::move(detail);
        r.apresDebit = apresDebit;
        return r;
    }
};

// The answer to a whole generation.
struct ResultatFondIA
{
    bool ok = false;
    ImageSourcePtr image; // JPEG data URL at the work area's size
    int largeur = 0;
    int hauteur = 0;
    bool secondePasseEchouee = false;
    QString codeSecondePasse;

    QString code;
    bool apresDebit = false;
    std::optional<QString> lienRecharge;

    static ResultatFondIA echec(QString code)
    {
        ResultatFondIA r;
        r.code = std::move(code);
        return r;
    }
};

// The user's credit balance.
struct SoldeFondIA
{
    bool ok = false;
    double credits = 0;
    // When unavailable: "non-partie", "delai", "reseau", "http" or "reponse".
    QString raison;
};

} // namespace vellumo
