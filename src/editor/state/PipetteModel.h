#pragma once

// The colour pipette's target: a colour field arms it with a label and a
// receiver; the pipette overlay shows while it is armed, hands the picked
// colour ("#rrggbb") to the receiver and disarms.

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace vellumo {

struct PipetteTarget
{
    QString libelle;                                   // names what receives the colour
    std::function<void(const std::string&)> poser;     // stores the picked colour
};

class PipetteModel : public QObject
{
    Q_OBJECT
public:
    explicit PipetteModel(QObject* parent);

    const std::optional<PipetteTarget>& cible() const { return m_cible; }
    bool isArmed() const { return m_cible.has_value(); }

    // Arming again replaces the previous target.
    void armer(PipetteTarget target);
    void desarmer();
    // Gives the colour to the armed target, then disarms. Nothing when disarmed.
    void poser(const std::string& colour);

signals:
    void cibleChanged();

private:
    std::optional<PipetteTarget> m_cible;
};

} // namespace vellumo
