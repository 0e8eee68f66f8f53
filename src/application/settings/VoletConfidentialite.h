#pragma once

// The privacy panel: the usage statistics check box and what they collect.

#include <QWidget>

class QCheckBox;
class QPushButton;

namespace vellumo {

struct ReglagesServices;

class VoletConfidentialite : public QWidget
{
    Q_OBJECT

public:
    VoletConfidentialite(const ReglagesServices& services, QWidget* parent);

    QCheckBox* statistiques() const { return m_statistiques; }
    QPushButton* enSavoirPlus() const { return m_plus; }

private:
    void relire();

    const ReglagesServices& m_services;
    QCheckBox* m_statistiques = nullptr;
    QPushButton* m_plus = nullptr;
};

} // namespace vellumo
