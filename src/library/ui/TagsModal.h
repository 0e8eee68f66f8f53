#pragma once

// The tags of one of the user's images: the vocabulary's motif and occasion
// tags as chips to toggle, and free tags of the user's own. Confirms the two
// lists; the caller writes them and closes the dialog.

#include "kit/ModalFrame.h"

#include <QStringList>

#include <functional>
#include <memory>

class QLineEdit;
class QVBoxLayout;

namespace vellumo {

class Vocabulary;

struct TagsModalProps
{
    QStringList initialTags;
    QStringList initialFreeTags;
    std::function<void(const QStringList& tags, const QStringList& freeTags)> onConfirm;
    std::function<void()> onCancel;
};

class TagsModal : public ModalFrame
{
    Q_OBJECT
public:
    // `vocabulary` may be empty until it arrives (setVocabulary).
    TagsModal(TagsModalProps props, QWidget* parent = nullptr);
    static TagsModal* open(QWidget* owner, TagsModalProps props);

    void setVocabulary(std::shared_ptr<const Vocabulary> vocabulary);
    const QStringList& tags() const { return m_tags; }
    const QStringList& freeTags() const { return m_freeTags; }
    QLineEdit* freeField() const { return m_field; }
    void addFreeTag();

protected:
    void cancelRequested() override;

private:
    void rebuild();

    TagsModalProps m_props;
    std::shared_ptr<const Vocabulary> m_vocabulary;
    QStringList m_tags;
    QStringList m_freeTags;
    QWidget* m_proposed = nullptr;
    QWidget* m_free = nullptr;
    QLineEdit* m_field = nullptr;
};

} // namespace vellumo
