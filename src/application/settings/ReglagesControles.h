#pragma once

// The controls the settings panels are made of: a switch, a row of
// segments, and the section and row layout with its help text.

#include "kit/Tr.h"

#include <QAbstractButton>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <optional>

class QGridLayout;
class QLabel;
class QPushButton;

namespace vellumo {

// An on/off switch, 40 x 22 px with a 16 px knob. It changes without a
// transition.
class Interrupteur : public QAbstractButton
{
    Q_OBJECT

public:
    explicit Interrupteur(QWidget* parent);
    QSize sizeHint() const override { return {40, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Choices of which at most one is pressed: the one whose value equals the
// current value exactly, none for any other value.
class Segments : public QWidget
{
    Q_OBJECT

public:
    // `columns` > 0 wraps the choices into rows of that many.
    explicit Segments(QWidget* parent, int columns = 0);

    QPushButton* ajouter(const QString& value, Tr label);
    void setValeur(const std::optional<QString>& value);
    std::optional<QString> valeur() const { return m_value; }
    QPushButton* bouton(const QString& value) const;

signals:
    // A click on a choice; the caller writes it and sets the value read back.
    void choisi(const QString& value);

private:
    QGridLayout* m_grid = nullptr;
    int m_columns = 0;
    QList<QPair<QString, QPushButton*>> m_buttons;
    std::optional<QString> m_value;
};

// A section title.
QLabel* titreReglages(Tr title, QWidget* parent);
// A setting's row: its name on the left, the control on the right, the help
// text under them.
QWidget* ligneReglage(Tr name, QWidget* control, Tr help, QWidget* parent);
// A setting's help or secondary text.
QLabel* aideReglage(Tr text, QWidget* parent);

} // namespace vellumo
