/*
 * Bridges the duplicate-format dialog to the toolbar. registerDuplicateFormatDialog installs an
 * opener that copies a request's source and callbacks into DuplicateFormatProps. It wraps each
 * callback so the dialog's DuplicateTarget values pass through adaptationChoice before the toolbar
 * sees them. A layout target carries its entry, while a screen or canvas target carries its width,
 * height and the Screen content type.
 */
#include "editor/panels/AdaptationLaunchers.h"

#include "editor/panels/DuplicateFormatModal.h"

namespace vellumo {

AdaptationChoice adaptationChoice(const DuplicateTarget& target)
{
    AdaptationChoice choice;
    choice.label = target.label;
    switch (target.kind) {
    case DuplicateTarget::Kind::Layout:
        choice.kind = QString::fromLatin1(AdaptationChoice::KIND_LAYOUT);
        choice.entry = target.entry;
        break;
    case DuplicateTarget::Kind::Screen:
    case DuplicateTarget::Kind::Canvas:
        // Screen and canvas share this sizing branch; only the kind string tells them apart, and
        // both get ContentType::Screen.
        choice.kind = target.kind == DuplicateTarget::Kind::Screen ? QStringLiteral("screen") : QStringLiteral("canvas");
        choice.width = target.width;
        choice.height = target.height;
        choice.contentType = ContentType::Screen;
        break;
    }
    return choice;
}

void registerDuplicateFormatDialog(ToolbarLaunchers& launchers, MatchesLayout matches)
{
    launchers.registerDuplicateFormat([matches](QWidget* owner, DuplicateFormatRequest request) -> QWidget* {
        DuplicateFormatProps props;
        props.source = std::move(request.source);
        props.matches = matches;
        // When the request has no onChoose, the wrapper still exists but does nothing, so the
        // dialog can always call it.
        props.onChoose = [choose = std::move(request.onChoose)](const DuplicateTarget& target) {
            if (choose)
                choose(adaptationChoice(target));
        };
        // Targets are converted in order, so choices[i] matches targets[i]; with no batch callback
        // the conversion is skipped entirely.
        props.onBatch = [batch = std::move(request.onBatch)](const std::vector<DuplicateTarget>& targets) {
            if (!batch)
                return;
            std::vector<AdaptationChoice> choices;
            choices.reserve(targets.size());
            for (const DuplicateTarget& t : targets)
                choices.push_back(adaptationChoice(t));
            batch(choices);
        };
        props.onClose = std::move(request.onClose);
        return DuplicateFormatModal::open(owner, std::move(props));
    });
}

} // namespace vellumo
