/*
 * Shows the new-project dialog as a modal overlay: a Backdrop holding an OverlayBox with a header
 * (title, print/screen/video segments, close button), source tabs, a scrolling body, an error line
 * and a footer of buttons. The body holds one GalleryPage at a time: the print page is built once,
 * while a NewDigitalProjectGallery is rebuilt on every change to screen or video. page() picks the
 * current page, and refreshFrame() copies its state (source, readiness, creation in progress) into
 * the frame's controls after each page change. create() turns the page's GalleryCreation into one
 * of the request callbacks, and finishCreation() or watchCollectionAnswer() settles the page's
 * flow and closes the dialog. An application-wide event filter handles Escape and freezes the
 * page's source on each click or key inside the dialog.
 */
#include "newproject/gallery/NewProjectDialog.h"

#include "kit/I18n.h"
#include "kit/Theme.h"
#include "kit/OverlayBox.h"
#include "kit/OverlayHost.h"
#include "library/CatalogueContext.h"
#include "library/TemplateCollections.h"
#include "newproject/TemplateRegistry.h"
#include "newproject/gallery/NewDigitalProjectGallery.h"
#include "newproject/gallery/NewProjectGallery.h"
#include "core/Futures.h"
#include "projects/open/GalerieNouveauProjetModel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vellumo {

namespace {

// The dialog's body. Its viewport paints the card's colour itself, so Qt
// knows nothing shows through it: a page that changes is painted alone,
// without the window and the backdrop beneath the dialog.
class BodyArea : public QScrollArea
{
public:
    explicit BodyArea(QWidget* parent)
        : QScrollArea(parent)
    {
        // WA_OpaquePaintEvent makes Qt skip erasing the viewport, so paintEvent below must fill
        // every rectangle it is asked to paint.
        viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    // QAbstractScrollArea passes the viewport's paint events here, so the painter targets
    // viewport() and fills only the damaged rectangle with the card colour.
    void paintEvent(QPaintEvent* event) override
    {
        QPainter(viewport()).fillRect(event->rect(), Theme::color(QStringLiteral("--bg-card")));
    }
};

// Above GALLERY_TINY_WIDTH the box is centred and capped at these sizes, with WINDOW_MARGIN left
// clear on each side. For a 1200×800 window: w = min(1480, 1168) = 1168 and h = min(1000, 768) =
// 768, placed at (16, 16). At or below the tiny width, the box fills the window minus TINY_MARGIN.
constexpr int MAX_WIDTH = 1480;
constexpr int MAX_HEIGHT = 1000;
constexpr int WINDOW_MARGIN = 16;
constexpr int TINY_MARGIN = 6;

// The value of a settled future, or its failure as text (a cancelled call
// counts as a failure).
template <class T>
std::optional<T> takeResult(QFuture<T>& future, QString& error)
{
    // With no stored result, waitForFinished() either rethrows the stored exception, which the
    // catch blocks below turn into text, or returns normally for a cancelled future. Every path
    // without a value sets error and returns nullopt.
    try {
        if (future.resultCount() == 0) {
            future.waitForFinished(); // rethrows the stored failure
            error = QStringLiteral("cancelled");
            return std::nullopt;
        }
        return future.result();
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("unknown failure");
    }
    return std::nullopt;
}

// autoDefault is off, so none of these buttons becomes a default button that Enter would fire. A
// null variant leaves the "variant" property unset, and the theme can match on it.
QPushButton* frameButton(QWidget* parent, const char* name, const char* variant)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    if (variant)
        button->setProperty("variant", QLatin1String(variant));
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Only widgets that are visible, enabled and have a focus policy containing TabFocus join the tab
// cycle. The box itself has ClickFocus only, so it never joins.
bool takesTab(const QWidget* widget)
{
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
}

} // namespace

// Order matters here. m_env is filled before any page gets it. buildFrame() must run before the
// print page is created, because the page goes into m_scroll's layout. setKind() runs only once
// m_print exists, and refreshFrame() last syncs the header and footer.
NewProjectDialog::NewProjectDialog(Context context, QWidget* parent)
    : Backdrop(parent)
    , m_context(std::move(context))
    , m_kind(Kind::Print)
{
    setObjectName(QStringLiteral("npg-overlay"));
    setProperty("modalPart", QStringLiteral("overlay"));
    // Pages receive m_env by reference, so the vocabulary assigned later in the loading callback
    // becomes visible to pages that already exist.
    m_env.collections = m_context.collections;
    m_env.pictures = m_context.pictures;
    buildFrame();

    // Built once the dialog has its place and size (open() asks for it):
    // building the series list before would style every card twice.
    m_print = new NewProjectGallery(m_env);
    connectPage(m_print);
    m_scroll->widget()->layout()->addWidget(m_print);

    if (m_context.collections) {
        // The digital page may not exist when the signal fires, so it is reloaded only if present.
        // The print page always exists by this point.
        connect(m_context.collections, &TemplateCollections::collectionsChanged, this, [this] {
            m_print->reloadSeries();
            if (m_digital)
                m_digital->reloadSeries();
        });
        // If the vocabulary fails to load, the failure is only logged. m_env.vocabulary keeps its
        // previous value and both pages keep working.
        afterOn(m_context.collections->context().loadVocabulary(), this, "dictionnaire des occasions",
            [this](QFuture<std::shared_ptr<const Vocabulary>> done) {
                QString error;
                if (std::optional<std::shared_ptr<const Vocabulary>> words = takeResult(done, error)) {
                    m_env.vocabulary = *words;
                    // The occasion select names them.
                    m_print->rebuildSeriesList();
                    if (m_digital)
                        m_digital->rebuildSeriesList();
                } else {
                    qWarning().noquote() << "[galerieNouveauProjet] dictionnaire des occasions indisponible" << error;
                }
            });
    }
    // Collection names follow the language.
    I18n::bind(this, [this] {
        if (m_print)
            m_print->reloadSeries();
        if (m_digital)
            m_digital->reloadSeries();
    });
    // m_kind starts as Print, so only another kind needs setKind(). Calling it with Print would
    // just refresh the frame.
    if (m_context.initialKind != Kind::Print)
        setKind(m_context.initialKind);
    // The filter is installed on the whole application, so presses and keys reach eventFilter()
    // before the target widget inside the dialog. The destructor removes it.
    qApp->installEventFilter(this);
    refreshFrame();
}

// m_focusBefore is a QPointer, so focus goes back only if the widget that had it before open()
// still exists.
NewProjectDialog::~NewProjectDialog()
{
    qApp->removeEventFilter(this);
    if (m_focusBefore)
        m_focusBefore->setFocus(Qt::OtherFocusReason);
}

NewProjectDialog* NewProjectDialog::open(QWidget* owner, Context context)
{
    // The focused widget is read before construction, because building and showing the dialog
    // moves focus.
    QPointer<QWidget> before = QApplication::focusWidget();
    auto* dialog = new NewProjectDialog(std::move(context));
    dialog->m_focusBefore = before;
    OverlayHost::of(owner)->open(dialog, {layers::Z_MODAL, true, true, owner});
    // The rebuild is flushed only after the overlay host has given the dialog its place and size,
    // as the constructor's comment requires.
    dialog->page()->flushRebuild();
    return dialog;
}

QWidget* NewProjectDialog::box() const
{
    return m_box;
}

GalleryPage* NewProjectDialog::page() const
{
    // Falls back to the print page whenever no digital page exists, so callers always get a page
    // once m_print is set.
    if (m_kind != Kind::Print && m_digital)
        return m_digital;
    return m_print;
}

void NewProjectDialog::buildFrame()
{
    m_box = new OverlayBox(this);
    m_box->setObjectName(QStringLiteral("npg-window"));
    m_box->setProperty("modalPart", QStringLiteral("box"));
    m_box->setProperty("role", QStringLiteral("dialog"));
    m_box->setFocusPolicy(Qt::ClickFocus);
    I18n::bindAccessibleName(m_box, Tr(QStringLiteral("newProject.title")));
    auto* layout = new QVBoxLayout(m_box);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);

    m_header = new QWidget(m_box);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(12);
    auto* title = new QLabel(m_header);
    title->setObjectName(QStringLiteral("npg-title"));
    title->setProperty("modalPart", QStringLiteral("title"));
    I18n::bindText(title, Tr(QStringLiteral("newProject.title")));
    header->addWidget(title);
    header->addStretch(1);
    auto* kinds = new QWidget(m_header);
    kinds->setObjectName(QStringLiteral("npg-kinds"));
    I18n::bindAccessibleName(kinds, Tr(QStringLiteral("projectGallery.support")));
    auto* kindRow = new QHBoxLayout(kinds);
    kindRow->setContentsMargins(0, 0, 0, 0);
    kindRow->setSpacing(0);
    // Button ids are the int values of Kind. idClicked maps an id back with Kind(id), and
    // refreshFrame() finds the checked button with button(int(m_kind)).
    m_kinds = new QButtonGroup(this);
    const std::pair<Kind, const char*> kindButtons[] = {
        {Kind::Print, "screen.print"}, {Kind::Screen, "screen.category"}, {Kind::Video, "video.category"}};
    const char* kindNames[] = {"npg-kind-print", "npg-kind-screen", "npg-kind-video"};
    // kindButtons and kindNames are parallel arrays of three entries; index i pairs a kind with
    // its object name.
    for (int i = 0; i < 3; ++i) {
        QPushButton* button = frameButton(kinds, kindNames[i], nullptr);
        button->setProperty("npgPart", QStringLiteral("segment"));
        button->setCheckable(true);
        I18n::bindText(button, Tr(QLatin1String(kindButtons[i].second)));
        m_kinds->addButton(button, int(kindButtons[i].first));
        kindRow->addWidget(button);
    }
    connect(m_kinds, &QButtonGroup::idClicked, this, [this](int id) { setKind(Kind(id)); });
    header->addWidget(kinds);
    header->addStretch(1);
    m_close = frameButton(m_header, "npg-close", nullptr);
    m_close->setText(QStringLiteral("×"));
    m_close->setProperty("modalPart", QStringLiteral("close"));
    I18n::bindAccessibleName(m_close, Tr(QStringLiteral("projectGallery.close")));
    I18n::bindToolTip(m_close, Tr(QStringLiteral("projectGallery.close")));
    // The close button is also disabled by refreshFrame() during creation; this guard covers a
    // click that arrives anyway.
    connect(m_close, &QPushButton::clicked, this, [this] {
        if (!isCreating())
            requestClose();
    });
    header->addWidget(m_close);
    layout->addWidget(m_header);

    m_tabs = new QWidget(m_box);
    m_tabs->setObjectName(QStringLiteral("npg-tabs"));
    I18n::bindAccessibleName(m_tabs, Tr(QStringLiteral("projectGallery.start")));
    auto* tabRow = new QHBoxLayout(m_tabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(4);
    // Each tab calls page() when clicked, not when built, so the source goes to whichever page is
    // current at that moment.
    const auto tab = [this, tabRow](const char* name, const char* key, GallerySource source) {
        QPushButton* button = frameButton(m_tabs, name, nullptr);
        button->setProperty("npgPart", QStringLiteral("tab"));
        button->setCheckable(true);
        I18n::bindText(button, Tr(QLatin1String(key)));
        connect(button, &QPushButton::clicked, this, [this, source] { page()->chooseSource(source); });
        tabRow->addWidget(button);
        return button;
    };
    m_tabCollections = tab("npg-tab-collections", "newProject.tabCollections", GallerySource::Collections);
    m_tabBlank = tab("npg-tab-blank", "projectGallery.blankTab", GallerySource::Blank);
    m_tabCanvas = tab("npg-tab-canvas", "projectGallery.advanced", GallerySource::Canvas);
    tabRow->addStretch(1);
    layout->addWidget(m_tabs);

    // widgetResizable makes the pages widget follow the viewport width, and with the horizontal
    // bar off, content only scrolls vertically.
    m_scroll = new BodyArea(m_box);
    m_scroll->setObjectName(QStringLiteral("npg-body"));
    m_scroll->setProperty("modalPart", QStringLiteral("scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This container holds the print page and, when present, the digital page; setKind() keeps
    // only one of them shown.
    auto* pages = new QWidget;
    pages->setProperty("modalPart", QStringLiteral("body"));
    auto* pagesLayout = new QVBoxLayout(pages);
    // The 4-pixel right margin keeps page content off the vertical scroll bar.
    pagesLayout->setContentsMargins(0, 0, 4, 0);
    m_scroll->setWidget(pages);
    layout->addWidget(m_scroll, 1);

    m_error = new QLabel(m_box);
    m_error->setObjectName(QStringLiteral("npg-error"));
    m_error->setProperty("role", QStringLiteral("alert"));
    m_error->setWordWrap(true);
    I18n::bindText(m_error, Tr(QStringLiteral("projectGallery.loadError")));
    m_error->hide();
    layout->addWidget(m_error);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    m_creatingHint = new QLabel(m_box);
    m_creatingHint->setObjectName(QStringLiteral("npg-creating-hint"));
    m_creatingHint->setWordWrap(true);
    I18n::bindText(m_creatingHint, Tr(QStringLiteral("projectGallery.creatingHint")));
    m_creatingHint->hide();
    // With stretch 1, the hint takes the free width when visible and wraps its text there.
    footer->addWidget(m_creatingHint, 1);
    // Without the hint, the buttons keep their own width on the right.
    footer->addStretch(0);
    m_cancel = frameButton(m_box, "npg-cancel", "ghost");
    I18n::bindText(m_cancel, Tr(QStringLiteral("newProject.cancel")));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!isCreating())
            requestClose();
    });
    m_ai = frameButton(m_box, "npg-create-ai", "ghost");
    I18n::bindText(m_ai, Tr(QStringLiteral("newProject.creerEtGenerer")));
    I18n::bindAccessibleName(m_ai, Tr(QStringLiteral("newProject.creerEtGenererNom")));
    connect(m_ai, &QPushButton::clicked, this, [this] { create(true); });
    m_create = frameButton(m_box, "npg-create", "accent");
    connect(m_create, &QPushButton::clicked, this, [this] { create(false); });
    // refreshFrame() sets the create button's text from I18n::t on each call, so it is re-run when
    // the language changes.
    I18n::bind(m_create, [this] { refreshFrame(); });
    footer->addWidget(m_cancel);
    footer->addWidget(m_ai);
    footer->addWidget(m_create);
    layout->addLayout(footer);
}

// Every page, print or digital, is wired the same way. navigated resets the scroll and moves focus
// to the box, so focus does not stay on a widget the page may have rebuilt.
void NewProjectDialog::connectPage(GalleryPage* page)
{
    page->setWindowSize(size());
    connect(page, &GalleryPage::changed, this, [this] { refreshFrame(); });
    connect(page, &GalleryPage::navigated, this, [this] {
        m_scroll->verticalScrollBar()->setValue(0);
        m_box->setFocus(Qt::OtherFocusReason);
    });
    connect(page, &GalleryPage::enlargeRequested, this,
        [this](QWidget* opener, const GalleryPage::EnlargedMaker& make) { openZoom(opener, make); });
}

// Kind changes are refused during a creation. Choosing the current kind only refreshes, unless a
// digital kind has no page yet, in which case the page is built. Any old digital page is hidden
// and destroyed with deleteLater, so code still running inside it returns before it is freed.
void NewProjectDialog::setKind(Kind kind)
{
    if (isCreating())
        return;
    if (kind == m_kind && (kind == Kind::Print || m_digital)) {
        refreshFrame();
        return;
    }
    m_kind = kind;
    if (m_digital) {
        m_digital->hide();
        m_digital->deleteLater();
        m_digital = nullptr;
    }
    if (kind == Kind::Print) {
        m_print->show();
        m_print->scheduleRebuild();
    } else {
        // Each change of kind starts the digital page afresh on the print
        // page's source.
        m_print->hide();
        // The new page starts on the print page's chosen source. Its sourceChosen signal feeds the
        // print page's takeSource, so returning to Print keeps the source chosen there. For
        // example, picking Blank on the screen page and then switching to Video starts the video
        // page on Blank.
        const DigitalCanvasKind digitalKind = kind == Kind::Video ? DigitalCanvasKind::Video : DigitalCanvasKind::Screen;
        m_digital = new NewDigitalProjectGallery(m_env, digitalKind, m_print->chosenSource());
        connectPage(m_digital);
        connect(&m_digital->flow(), &GalleryFlow::sourceChosen, m_print, &GalleryPage::takeSource);
        m_scroll->widget()->layout()->addWidget(m_digital);
        m_digital->rebuild();
    }
    m_scroll->verticalScrollBar()->setValue(0);
    m_box->setFocus(Qt::OtherFocusReason);
    refreshFrame();
}

// refreshFrame() can be reached before the print page exists (buildFrame binds it to m_create).
// Without m_print, page() would return null.
void NewProjectDialog::refreshFrame()
{
    if (!m_print)
        return;
    GalleryPage* current = page();
    const bool creating = current->flow().isCreating();
    if (QAbstractButton* button = m_kinds->button(int(m_kind)))
        button->setChecked(true);
    const GallerySource source = current->source();
    // The collections tab is hidden when the current page has no collections. Its checked state is
    // still kept in step with the source.
    m_tabCollections->setVisible(current->hasCollections());
    m_tabCollections->setChecked(source == GallerySource::Collections);
    m_tabBlank->setChecked(source == GallerySource::Blank);
    m_tabCanvas->setChecked(source == GallerySource::Canvas);
    // During a creation the hint replaces the error line, so the two are never shown together.
    m_error->setVisible(current->hasError() && !creating);
    m_creatingHint->setVisible(creating);
    // In a series list neither create button shows. The AI button also needs the page to offer AI,
    // and both are enabled only when the page can create and nothing is running.
    const bool list = current->inSeriesList();
    m_create->setVisible(!list);
    m_ai->setVisible(!list && current->offersAi());
    const bool ready = !creating && current->canCreate();
    m_create->setEnabled(ready);
    m_ai->setEnabled(ready);
    m_create->setText(I18n::buttonText(
        I18n::t(creating ? QStringLiteral("projectGallery.creating") : QStringLiteral("newProject.create"))));
    // Tabs, close, cancel and all kind segments are disabled during a creation. With the
    // isCreating() guards in setKind() and the close paths, the page cannot change under a running
    // creation.
    for (QWidget* control : {static_cast<QWidget*>(m_tabs), static_cast<QWidget*>(m_close), static_cast<QWidget*>(m_cancel)})
        control->setEnabled(!creating);
    for (QAbstractButton* button : m_kinds->buttons())
        button->setEnabled(!creating);
}

bool NewProjectDialog::isCreating() const
{
    // Checking m_print first keeps this callable during construction, before page() has a page to
    // return.
    return m_print && page()->flow().isCreating();
}

void NewProjectDialog::create(bool withAi)
{
    GalleryPage* current = page();
    // A page that cannot create, or whose creation holds monostate, starts nothing, and the flow
    // is never told.
    if (!current->canCreate())
        return;
    const GalleryCreation creation = current->creation();
    if (std::holds_alternative<std::monostate>(creation))
        return;
    // A second start while one runs is ignored.
    const std::optional<int> number = current->flow().startCreation();
    if (!number)
        return;
    const bool print = m_kind == Kind::Print;
    // The run records the flow, the creation number startCreation() returned, and whether the
    // print page started it. The number is passed back so the flow can match the answer to this
    // run.
    const CreationRun run{&current->flow(), *number, print};
    const NewProjectRequest& request = m_context.request;

    // Both collection branches go to watchCollectionAnswer() and never ask for a token.
    if (const auto* member = std::get_if<CreateFromCollection>(&creation)) {
        const QString slug = QString::fromStdString(member->slug);
        const QString id = QString::fromStdString(member->templateId);
        const auto call = request.onCreateFromCollection;
        watchCollectionAnswer(futureOfCall<bool>([&] { return call(slug, id); }), run);
        return;
    }
    if (const auto* format = std::get_if<CreateFromCollectionFormat>(&creation)) {
        const QString slug = QString::fromStdString(format->slug);
        const QString id = QString::fromStdString(format->formatId);
        // The format's video flag selects the video or screen collection callback.
        const auto call = format->video ? request.onCreateFromCollectionVideo : request.onCreateFromCollectionScreen;
        watchCollectionAnswer(futureOfCall<bool>([&] { return call(slug, id); }), run);
        return;
    }

    // A token is requested only when AI was asked for, a galerie model exists and the kind is
    // Print or Screen. Video never gets one.
    std::optional<int> token;
    if (withAi && m_context.galerie && (print || m_kind == Kind::Screen))
        token = m_context.galerie->demanderApresCreation();

    if (const auto* blank = std::get_if<CreateBlank>(&creation)) {
        BlankDocumentOptions options;
        options.width = blank->canvas.width;
        options.height = blank->canvas.height;
        options.twoCut = blank->canvas.twoCutEnabled;
        // A blank creation without a kind becomes ContentType::Layout.
        options.contentType = blank->kind.value_or(ContentType::Layout);
        const auto call = request.onCreate;
        finishCreation(futureOfCall<bool>([&] { return call(options); }), token, run);
        return;
    }

    // Every other alternative has returned above, so this must be CreateFromTemplate; std::get
    // would throw bad_variant_access otherwise.
    const TemplateCatalogEntry entry = std::get<CreateFromTemplate>(creation).entry;
    const auto load = m_context.loadTemplate;
    // The context's loadTemplate is used when set; otherwise the entry is loaded with
    // loadBuiltinTemplate.
    QFuture<ProjectFile> loading = futureOfCall<ProjectFile>([&] { return load ? load(entry) : loadBuiltinTemplate(entry); });
    QPointer<NewProjectDialog> self(this);
    QPointer<GalerieNouveauProjetModel> galerie(m_context.galerie);
    // The request outlives the dialog: the caller may close it meanwhile.
    QObject* context = m_context.galerie ? static_cast<QObject*>(m_context.galerie) : this;
    afterOn(loading, context, "création depuis un modèle", [self, galerie, token, run](QFuture<ProjectFile> done) {
        QString error;
        std::optional<ProjectFile> document = takeResult(done, error);
        // When loading fails, the token is cancelled, the failure is logged and the flow is
        // answered false.
        if (!document) {
            if (galerie && token)
                galerie->annulerDemande(token);
            qWarning().noquote() << (run.print ? "[NewProjectGallery] Template creation failed" : "[NewDigitalProjectGallery] Creation failed")
                                 << error;
            run.answer(false);
            return;
        }
        // Closed meanwhile: nothing more happens.
        if (!self || self->m_closing || !self->isVisible()) {
            if (galerie && token)
                galerie->annulerDemande(token);
            return;
        }
        const auto call = self->m_context.request.onCreateFromTemplate;
        self->finishCreation(futureOfCall<bool>([&] { return call(*document); }), token, run);
    });
}

void NewProjectDialog::CreationRun::answer(bool made) const
{
    // Does nothing when there is no flow.
    if (flow)
        flow->finishCreation(request, made);
}

// This is the shared tail for blank and template creations. The callback runs on the galerie model
// when one exists, like the template loader above.
void NewProjectDialog::finishCreation(QFuture<bool> answer, std::optional<int> token, CreationRun run)
{
    QPointer<NewProjectDialog> self(this);
    QPointer<GalerieNouveauProjetModel> galerie(m_context.galerie);
    QObject* context = m_context.galerie ? static_cast<QObject*>(m_context.galerie) : this;
    afterOn(answer, context, "création depuis un modèle", [self, galerie, token, run](QFuture<bool> done) {
        QString error;
        const std::optional<bool> made = takeResult(done, error);
        // The token is confirmed only when the call returned true; a failure or a false result
        // cancels it.
        if (galerie && token) {
            if (made.value_or(false))
                galerie->confirmerDemande(token);
            else
                galerie->annulerDemande(token);
        }
        // When the call failed, the failure is logged and the flow is answered false, even if the
        // dialog is gone, since the flow is reached through run rather than self.
        if (!made) {
            qWarning().noquote() << (run.print ? "[NewProjectGallery] Template creation failed" : "[NewDigitalProjectGallery] Creation failed")
                                 << error;
            run.answer(false);
            return;
        }
        if (!self)
            return;
        run.answer(true);
        self->requestClose();
    });
}

void NewProjectDialog::watchCollectionAnswer(QFuture<bool> answer, CreationRun run)
{
    // A failed call counts as not made. The flow is always answered, and only a digital page's
    // success closes the dialog.
    afterOn(answer, this, "création depuis une collection", [this, run](QFuture<bool> done) {
        QString error;
        const std::optional<bool> made = takeResult(done, error);
        if (!made) {
            qWarning().noquote() << (run.print ? "[NewProjectGallery] Collection creation failed" : "[NewDigitalProjectGallery] Creation failed")
                                 << error;
        }
        run.answer(made.value_or(false));
        // The print page leaves closing to the caller.
        if (made.value_or(false) && !run.print)
            requestClose();
    });
}

void NewProjectDialog::requestClose()
{
    // m_closing makes repeated calls do nothing, and the template callback checks it to drop late
    // results.
    if (m_closing)
        return;
    // When the caller supplies onClose, closing is left to the caller: the dialog neither marks
    // itself closing nor deletes itself.
    if (m_context.request.onClose) {
        m_context.request.onClose();
        return;
    }
    m_closing = true;
    hide();
    deleteLater();
}

void NewProjectDialog::openZoom(QWidget* opener, const GalleryPage::EnlargedMaker& make)
{
    // Only one zoom can be open at a time, and a null maker opens nothing.
    if (!make || m_zoom)
        return;
    // The opener is remembered so closeZoom() can return focus to it.
    m_zoomOpener = opener;
    // The zoom layer is a Backdrop child covering the whole dialog, so it sits above the box and
    // isInside() still sees it as part of the dialog.
    auto* layer = new Backdrop(this);
    layer->setObjectName(QStringLiteral("npg-zoom"));
    layer->setProperty("modalPart", QStringLiteral("overlay"));
    layer->setGeometry(rect());
    auto* panel = new OverlayBox(layer);
    panel->setObjectName(QStringLiteral("npg-zoom-panel"));
    panel->setProperty("modalPart", QStringLiteral("box"));
    panel->setProperty("role", QStringLiteral("dialog"));
    I18n::bindAccessibleName(panel, Tr(QStringLiteral("projectGallery.preview")));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 12, 16, 16);
    auto* header = new QHBoxLayout;
    auto* heading = new QLabel(panel);
    heading->setProperty("modalPart", QStringLiteral("title"));
    I18n::bindText(heading, Tr(QStringLiteral("projectGallery.preview")));
    header->addWidget(heading, 1);
    QPushButton* close = frameButton(panel, "npg-zoom-close", nullptr);
    close->setText(QStringLiteral("×"));
    close->setProperty("modalPart", QStringLiteral("close"));
    I18n::bindAccessibleName(close, Tr(QStringLiteral("projectGallery.closePreview")));
    I18n::bindToolTip(close, Tr(QStringLiteral("projectGallery.closePreview")));
    connect(close, &QPushButton::clicked, this, [this] { closeZoom(); });
    header->addWidget(close);
    column->addLayout(header);
    QWidget* preview = make(panel);
    preview->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    column->addWidget(preview, 1, Qt::AlignCenter);
    // The panel is inset by 32 pixels, or by TINY_MARGIN in tiny windows. A 1000-pixel-wide window
    // gives a 936-pixel-wide panel.
    const int margin = width() <= GALLERY_TINY_WIDTH ? TINY_MARGIN : 32;
    panel->setGeometry(rect().adjusted(margin, margin, -margin, -margin));
    m_zoom = layer;
    layer->show();
    layer->raise();
    close->setFocus(Qt::OtherFocusReason);
}

void NewProjectDialog::closeZoom()
{
    if (!m_zoom)
        return;
    QWidget* layer = m_zoom;
    // m_zoom is cleared before hiding, so focusNextPrevChild() and Escape handling fall back to
    // the box immediately.
    m_zoom = nullptr;
    layer->hide();
    layer->deleteLater();
    // Focus returns to the opener only if it is still visible, for example when the page was not
    // rebuilt meanwhile; otherwise it goes to the box.
    if (m_zoomOpener && m_zoomOpener->isVisible())
        m_zoomOpener->setFocus(Qt::OtherFocusReason);
    else
        m_box->setFocus(Qt::OtherFocusReason);
}

void NewProjectDialog::backdropClicked()
{
    // A click on the backdrop outside the box closes the dialog unless a creation is running.
    if (!isCreating())
        requestClose();
}

bool NewProjectDialog::isInside(const QObject* object) const
{
    // Walks the parent chain, so this is true for the dialog itself, the box, the zoom layer and
    // anything within them.
    for (const QObject* o = object; o; o = o->parent()) {
        if (o == this)
            return true;
    }
    return false;
}

bool NewProjectDialog::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Only presses and keys aimed inside a visible dialog are handled here; all other events pass
    // to Backdrop.
    if ((type == QEvent::MouseButtonPress || type == QEvent::KeyPress || type == QEvent::ShortcutOverride) && isVisible()
        && isInside(watched)) {
        // The page freezes its source on each press or key, before the target widget handles the
        // event.
        if (type != QEvent::ShortcutOverride)
            page()->freezeSource();
        // Accepting Escape's ShortcutOverride stops it from firing as a shortcut, so the KeyPress
        // follows. That KeyPress closes the zoom first, or otherwise the dialog unless a creation
        // is running. Returning true means no widget inside ever gets Escape.
        if (type != QEvent::MouseButtonPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Escape belongs to the dialog before anything inside it.
            event->accept();
            if (type == QEvent::KeyPress) {
                if (m_zoom)
                    closeZoom();
                else if (!isCreating())
                    requestClose();
            }
            return true;
        }
    }
    return Backdrop::eventFilter(watched, event);
}

bool NewProjectDialog::event(QEvent* event)
{
    // Accepting ShortcutOverride makes Qt deliver the key as a key event rather than fire a
    // shortcut.
    if (event->type() == QEvent::ShortcutOverride) {
        // No page shortcut acts while the dialog is open.
        event->accept();
        return true;
    }
    return Backdrop::event(event);
}

void NewProjectDialog::keyPressEvent(QKeyEvent* event)
{
    // Keys that the widgets inside do not take propagate up to the dialog; accepting them here
    // stops them from reaching the owner window.
    event->accept();
}

bool NewProjectDialog::focusNextPrevChild(bool next)
{
    // Tab cycles within the zoom layer while it is open, otherwise within the box.
    QWidget* scope = m_zoom ? m_zoom.data() : static_cast<QWidget*>(m_box);
    QList<QWidget*> chain;
    // Walks Qt's focus chain from the scope, keeping each descendant that takesTab(). Duplicates
    // are skipped, and the 2000 cap stops the walk if the chain never returns to the scope.
    for (QWidget* w = scope->nextInFocusChain(); w && w != scope; w = w->nextInFocusChain()) {
        if (scope->isAncestorOf(w) && takesTab(w) && !chain.contains(w))
            chain << w;
        if (chain.size() > 2000)
            break;
    }
    if (chain.isEmpty())
        return true;
    const int at = chain.indexOf(QApplication::focusWidget());
    int target = 0;
    // When focus is outside the chain, Tab goes to the first widget and Backtab to the last.
    // Otherwise the index wraps: with 5 widgets, Tab from index 4 gives (4+1+5)%5 = 0, and Backtab
    // from 0 gives (0−1+5)%5 = 4.
    if (at < 0)
        target = next ? 0 : int(chain.size()) - 1;
    else
        target = (at + (next ? 1 : -1) + int(chain.size())) % int(chain.size());
    chain[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Returning true even for an empty chain stops Qt from moving focus out of the dialog.
    return true;
}

void NewProjectDialog::showEvent(QShowEvent* event)
{
    Backdrop::showEvent(event);
    placeBox();
    // The focus check waits one event-loop turn so it runs after the show completes. Focus moves
    // to the box only if it is not already inside it.
    QTimer::singleShot(0, this, [this] {
        if (!m_box->isAncestorOf(QApplication::focusWidget()))
            m_box->setFocus(Qt::OtherFocusReason);
    });
}

void NewProjectDialog::resizeEvent(QResizeEvent* event)
{
    Backdrop::resizeEvent(event);
    placeBox();
}

void NewProjectDialog::placeBox()
{
    const QSize window = size();
    if (window.width() <= GALLERY_TINY_WIDTH) {
        m_box->setGeometry(rect().adjusted(TINY_MARGIN, TINY_MARGIN, -TINY_MARGIN, -TINY_MARGIN));
    } else {
        const int w = std::min(MAX_WIDTH, window.width() - 2 * WINDOW_MARGIN);
        const int h = std::min(MAX_HEIGHT, window.height() - 2 * WINDOW_MARGIN);
        m_box->setGeometry((window.width() - w) / 2, (window.height() - h) / 2, w, h);
    }
    // Each page is told the window size, not the box size.
    m_print->setWindowSize(window);
    if (m_digital)
        m_digital->setWindowSize(window);
    // An open zoom layer is kept covering the dialog, and its panel, found by object name, gets
    // the same insets as in openZoom().
    if (m_zoom) {
        m_zoom->setGeometry(rect());
        if (auto* panel = m_zoom->findChild<QWidget*>(QStringLiteral("npg-zoom-panel"))) {
            const int margin = window.width() <= GALLERY_TINY_WIDTH ? TINY_MARGIN : 32;
            panel->setGeometry(rect().adjusted(margin, margin, -margin, -margin));
        }
    }
}

} // namespace vellumo

#include "moc_NewProjectDialog.cpp"
