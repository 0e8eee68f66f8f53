#pragma once

// One imported family in the fonts dialog: its name, a sample drawn in its
// own face, and either its delete button or, in selection mode, its
// checkbox.

#include <QFont>
#include <QWidget>

class QCheckBox;
class QPushButton;

namespace vellumo {

// A line of text drawn in a given face. Its height does not depend on the
// face, so a long list lays out without opening every font file; a face is
// read only when its row is drawn.
class FontSample : public QWidget
{
    Q_OBJECT

public:
    FontSample(const QFont& face, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    void setFace(const QFont& face);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

class FontRow : public QWidget
{
    Q_OBJECT

public:
    // `sampleFont` is the family's face (what Qt draws it with).
    FontRow(const QString& family, const QFont& sampleFont, QWidget* parent = nullptr);

    const QString& family() const { return m_family; }
    void setSelectionMode(bool on);
    void setChecked(bool checked);

    QCheckBox* checkBox() const { return m_check; }
    QPushButton* deleteButton() const { return m_delete; }
    FontSample* sample() const { return m_sample; }

signals:
    void toggled();
    void deleteRequested();

private:
    QString m_family;
    QCheckBox* m_check = nullptr;
    FontSample* m_sample = nullptr;
    QPushButton* m_delete = nullptr;
};

} // namespace vellumo
