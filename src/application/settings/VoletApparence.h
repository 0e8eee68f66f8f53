#pragma once

// The appearance panel: the theme, the interface language and whether live
// publishing is shown. Each choice applies and is stored at once.

#include <QWidget>

namespace vellumo {

class Interrupteur;
class Segments;
struct ReglagesServices;

class VoletApparence : public QWidget
{
    Q_OBJECT

public:
    // The languages offered, in the order shown.
    static const QList<QPair<QString, QString>>& langues();

    VoletApparence(const ReglagesServices& services, QWidget* parent);

    Segments* themes() const { return m_themes; }
    Segments* languesChoix() const { return m_langues; }
    Interrupteur* moteurLive() const { return m_live; }

private:
    void choisirTheme(const QString& theme);
    void choisirLangue(const QString& code);

    const ReglagesServices& m_services;
    Segments* m_themes = nullptr;
    Segments* m_langues = nullptr;
    Interrupteur* m_live = nullptr;
};

} // namespace vellumo
