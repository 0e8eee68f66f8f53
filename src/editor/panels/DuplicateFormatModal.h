#pragma once

// "Décliner vers un autre masque": the built-in layouts by bucket, each card
// ranked by how well the design's photo line fits it, the screens, and the
// two batches. It creates nothing: the choice goes back to the caller. Only
// its "×" closes it (no Escape, no click beside it), so a long list is never
// lost to a stray key.

#include "editor/panels/DuplicateFormatPlan.h"
#include "kit/ModalFrame.h"

#include <QPushButton>

#include <memory>

class QComboBox;

namespace vellumo {

struct DuplicateFormatProps
{
    Template source;
    // The built-in layouts when absent.
    std::optional<std::vector<TemplateCatalogEntry>> entries;
    MatchesLayout matches;
    std::function<void(const DuplicateTarget&)> onChoose;
    std::function<void(const std::vector<DuplicateTarget>&)> onBatch;
    std::function<void()> onClose;
};

class DuplicateFormatModal : public ModalFrame
{
    Q_OBJECT
public:
    static constexpr int MAX_WIDTH = 820;
    static constexpr int CARD_COLUMNS = 5;
    static constexpr int SCHEMATIC_SIZE = 104;

    explicit DuplicateFormatModal(DuplicateFormatProps props, QWidget* parent = nullptr);

    // Shows the dialog over `owner`'s window; it goes when `owner` goes.
    static DuplicateFormatModal* open(QWidget* owner, DuplicateFormatProps props);

    const DuplicateFormatPlan& plan() const { return *m_plan; }
    // Null when fewer than two formats are offered.
    QComboBox* outputSelect() const { return m_output; }
    // The card of a reference ("dfm-card-<reference>").
    QPushButton* card(const std::string& reference) const;
    QPushButton* screenCard(int index) const;
    // Null when that batch is not offered.
    QPushButton* groupBatchButton() const { return m_groupBatch; }
    QPushButton* perGroupBatchButton() const { return m_perGroupBatch; }
    std::optional<std::string> selectedFormat() const;

protected:
    void cancelRequested() override;

private:
    QWidget* buildCard(const DuplicateCard& card, QWidget* parent);
    QWidget* buildScreenCard(const DuplicateScreen& screen, QWidget* parent);

    DuplicateFormatProps m_props;
    std::unique_ptr<DuplicateFormatPlan> m_plan;
    QComboBox* m_output = nullptr;
    QPushButton* m_groupBatch = nullptr;
    QPushButton* m_perGroupBatch = nullptr;
    std::vector<QPushButton*> m_screenCards;
};

} // namespace vellumo
