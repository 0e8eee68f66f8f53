/*
 * Builds the photo zone's preview picker: a row of theme segments, a row of people-count segments,
 * a grid of candidate thumbnails, and upload and remove buttons. show syncs the segment checks and
 * asks for new candidates only when the zone's size has changed. requestCandidates queries the
 * PreviewPhotoSource asynchronously, and a request counter lets only the latest answer reach
 * showCandidates. showCandidates rebuilds the grid and disables candidates that other photo zones
 * already use. Picking a candidate or an uploaded file commits a Patch to the element; the upload
 * is read and encoded on the worker pool first.
 */
#include "editor/panels/PreviewPhotoSection.h"

#include "editor/panels/ElementRules.h"
#include "editor/panels/PanelWidgets.h"
#include "editor/state/TemplateModel.h"
#include "kit/I18n.h"
#include "imaging/SvgSanitizer.h"
#include "platform/DialogService.h"
#include "core/Futures.h"

#include <QBuffer>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QPainter>

#include <set>

namespace vellumo {

namespace {

// "[preview] <what>", with the failure's message when it has one.
void warnPreview(const char* what, const std::exception_ptr& error)
{
    const QString message = errorMessage(error);
    // When errorMessage yields nothing, only the label is logged, so no empty trailing field is
    // printed.
    if (message.isEmpty())
        qWarning() << "[preview]" << what;
    else
        qWarning() << "[preview]" << what << message;
}


// Candidates fill the grid row by row, three per row; candidate index 4 lands in row 1, column 1.
constexpr int CANDIDATE_COLUMNS = 3;
// Fixed button width in pixels; the button height is derived from the zone's orientation in
// showCandidates.
constexpr int CANDIDATE_WIDTH = 72;
// Quality handed to QImageWriter for every uploaded JPEG.
constexpr int JPEG_QUALITY = 82;

// Button i gets its label from here, while its request uses PREVIEW_THEMES[i], so the two orders
// go together. Every index other than 0 and 1 gets the sport label.
QString themeLabelKey(int index)
{
    switch (index) {
    case 0: return QStringLiteral("photozone.themeGeneric");
    case 1: return QStringLiteral("photozone.themeWedding");
    default: return QStringLiteral("photozone.themeSport");
    }
}

QToolButton* previewPhotoSectionSegment(QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setCheckable(true);
    // These buttons are not auto-exclusive. A click may toggle a button off, and requestCandidates
    // then resets every check from m_theme and m_peopleIndex, so exactly the stored choice stays
    // checked.
    b->setAutoExclusive(false);
    b->setProperty("class", QStringLiteral("panel-segment"));
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

} // namespace

PreviewPhotoSection::PreviewPhotoSection(TemplateModel& document, const Element& element, PreviewPhotoSource photos,
    DialogService* dialogs, QWidget* parent)
    : PropertySection(document, element.id(), parent)
    , m_photos(std::move(photos))
    , m_dialogs(dialogs)
{
    setObjectName(QStringLiteral("PreviewPhotoSection"));
    body()->addWidget(sectionTitle(Tr("photozone.previewTitle"), this));

    body()->addWidget(fieldLabel(Tr("photozone.previewTheme"), this));
    auto* themes = new QHBoxLayout;
    for (size_t i = 0; i < m_themes.size(); ++i) {
        QToolButton* b = previewPhotoSectionSegment(this);
        const QString key = themeLabelKey(int(i));
        // I18n::bind runs the lambda again on each language change; the key is captured by value
        // so it outlives the loop.
        I18n::bind(b, [b, key] { b->setText(I18n::t(key)); });
        // The index is stored before refetching, because requestCandidates reads m_theme both for
        // the checks and for PREVIEW_THEMES.
        connect(b, &QToolButton::clicked, this, [this, i] {
            m_theme = int(i);
            requestCandidates();
        });
        themes->addWidget(b);
        m_themes[i] = b;
    }
    body()->addLayout(themes);

    body()->addWidget(fieldLabel(Tr("photozone.previewPeople"), this));
    auto* people = new QHBoxLayout;
    for (size_t i = 0; i < m_people.size(); ++i) {
        QToolButton* b = previewPhotoSectionSegment(this);
        // People counts are shown as plain numbers and are not translated.
        b->setText(QString::number(PREVIEW_PEOPLE_COUNTS[i]));
        connect(b, &QToolButton::clicked, this, [this, i] {
            m_peopleIndex = int(i);
            requestCandidates();
        });
        people->addWidget(b);
        m_people[i] = b;
    }
    body()->addLayout(people);

    // The box is hidden whenever the candidate list is empty (see showCandidates).
    m_candidateBox = new QWidget(this);
    m_candidateGrid = new QGridLayout(m_candidateBox);
    m_candidateGrid->setContentsMargins(0, 0, 0, 0);
    m_candidateGrid->setSpacing(4);
    body()->addWidget(m_candidateBox);

    m_upload = new QPushButton(this);
    m_upload->setObjectName(QStringLiteral("previewUpload"));
    m_upload->setProperty("class", QStringLiteral("panel-button"));
    I18n::bindText(m_upload, Tr("photozone.previewUpload"));
    // Without a DialogService the upload button stays disabled, and chooseFile also returns early.
    m_upload->setEnabled(m_dialogs != nullptr);
    connect(m_upload, &QPushButton::clicked, this, &PreviewPhotoSection::chooseFile);
    body()->addWidget(m_upload);

    m_remove = new QPushButton(this);
    m_remove->setObjectName(QStringLiteral("previewRemove"));
    m_remove->setProperty("class", QStringLiteral("panel-button"));
    I18n::bindText(m_remove, Tr("photozone.previewRemove"));
    // Both keys are removed together, so a later showCandidates finds no previewImageId and marks
    // no candidate selected.
    connect(m_remove, &QPushButton::clicked, this, [this] { commit(Patch().unset("previewImage").unset("previewImageId")); });
    body()->addWidget(m_remove);

    // m_width and m_height are still -1 here, so this first show always differs in size and fires
    // a request.
    show(element);
}

// The -1 size guarantees that the next show sees a size change and requests candidates for the new
// zone. Theme and people return to the same defaults the header initialises.
void PreviewPhotoSection::retarget(const Element& element)
{
    m_theme = 1;
    m_peopleIndex = 1;
    m_width = -1;
    m_height = -1;
    m_candidates.clear();
    PropertySection::retarget(element);
}

void PreviewPhotoSection::show(const Element& e)
{
    for (size_t i = 0; i < m_themes.size(); ++i)
        m_themes[i]->setChecked(int(i) == m_theme);
    for (size_t i = 0; i < m_people.size(); ++i)
        m_people[i]->setChecked(int(i) == m_peopleIndex);
    // Remove is offered only while the element has a previewImage.
    m_remove->setVisible(e.has("previewImage"));
    // Same size: the cached candidates are only redrawn, which refreshes the selected and taken
    // marks after a commit without querying again. A new size means new orientation and new
    // candidates.
    if (e.width() != m_width || e.height() != m_height) {
        m_width = e.width();
        m_height = e.height();
        requestCandidates();
    } else {
        showCandidates();
    }
}

void PreviewPhotoSection::requestCandidates()
{
    for (size_t i = 0; i < m_themes.size(); ++i)
        m_themes[i]->setChecked(int(i) == m_theme);
    for (size_t i = 0; i < m_people.size(); ++i)
        m_people[i]->setChecked(int(i) == m_peopleIndex);
    // Each call bumps the counter and the callbacks compare against it. If request 3 answers after
    // request 4 has started, answer 3 is dropped.
    const quint64 request = ++m_request;
    // With no lister, the grid is emptied and hidden, and candidatesShown still fires.
    if (!m_photos.listPreviewPhotos) {
        m_candidates.clear();
        showCandidates();
        return;
    }
    QFuture<std::vector<PreviewCandidate>> future;
    // A lister that throws synchronously is handled like an empty answer.
    try {
        future = m_photos.listPreviewPhotos(PREVIEW_THEMES[size_t(m_theme)], PREVIEW_PEOPLE_COUNTS[size_t(m_peopleIndex)],
            m_width, m_height);
    } catch (...) {
        m_candidates.clear();
        showCandidates();
        return;
    }
    whenSettled(
        future, this, "photos d'aperçu",
        [this, request](const std::vector<PreviewCandidate>& list) {
            // A newer request has been made meanwhile: its answer counts.
            if (request != m_request)
                return;
            m_candidates = list;
            showCandidates();
        },
        [this, request](const std::exception_ptr&) {
            if (request != m_request)
                return;
            m_candidates.clear();
            showCandidates();
        });
}

void PreviewPhotoSection::showCandidates()
{
    // If the zone no longer resolves, the old grid is left as it is and candidatesShown is not
    // emitted.
    const Element* zone = element();
    if (!zone)
        return;
    // Buttons are rebuilt from scratch each time, so no button outlives its candidate.
    qDeleteAll(m_candidateButtons);
    m_candidateButtons.clear();
    const std::string selected = zone->stringOr("previewImageId", "");
    std::set<std::string> taken;
    // Collects the ids that other photo zones have chosen. This zone is excluded so its own choice
    // stays clickable.
    for (const Element& other : m_document.currentTemplate().elements)
        if (other.is(ElementType::PhotoZone) && other.id() != m_elementId)
            if (const auto id = other.string("previewImageId"))
                taken.insert(*id);

    // The orientation comes from width divided by height, with ratio 1 while the height is unknown
    // (-1) or 0. Portrait gives 72×96 buttons, landscape 72×54, and anything else 72×72.
    const std::string orientation = previewOrientation(m_height > 0 ? m_width / m_height : 1);
    const int height = orientation == "portrait" ? CANDIDATE_WIDTH * 4 / 3
        : orientation == "landscape"             ? CANDIDATE_WIDTH * 3 / 4
                                                 : CANDIDATE_WIDTH;
    for (size_t i = 0; i < m_candidates.size(); ++i) {
        const PreviewCandidate& candidate = m_candidates[i];
        auto* b = new QToolButton(m_candidateBox);
        b->setProperty("class", QStringLiteral("preview-candidate"));
        b->setObjectName(QString::fromStdString("candidate-" + candidate.id));
        b->setFixedSize(CANDIDATE_WIDTH, height);
        // The icon is 6 px smaller in each direction than the button, leaving a 3 px border on
        // each side.
        b->setIconSize(QSize(CANDIDATE_WIDTH - 6, height - 6));
        if (!candidate.thumbnail.isNull())
            b->setIcon(QIcon(QPixmap::fromImage(candidate.thumbnail)));
        b->setCheckable(true);
        const bool isSelected = candidate.id == selected;
        b->setChecked(isSelected);
        // A candidate selected in this zone is never shown as taken, even if another zone also
        // holds it.
        const bool isTaken = !isSelected && taken.count(candidate.id) > 0;
        b->setEnabled(!isTaken);
        b->setProperty("taken", isTaken);
        if (isTaken) {
            I18n::bindText(b, Tr("photozone.previewAlreadyUsed"));
            b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
            I18n::bindToolTip(b, Tr("photozone.previewAlreadyUsed"));
        }
        const std::string id = candidate.id;
        connect(b, &QToolButton::clicked, this, [this, id, b] {
            // The click toggled the check. It is undone here so the check reappears only when the
            // committed previewImageId is shown again.
            b->setChecked(false);
            chooseCandidate(id);
        });
        m_candidateGrid->addWidget(b, int(i) / CANDIDATE_COLUMNS, int(i) % CANDIDATE_COLUMNS);
        m_candidateButtons << b;
    }
    m_candidateBox->setVisible(!m_candidates.empty());
    // Emitted after every rebuild, including an empty one.
    emit candidatesShown();
}

void PreviewPhotoSection::chooseCandidate(const std::string& id)
{
    // Without a data URL provider, clicking a candidate does nothing.
    if (!m_photos.previewPhotoDataUrl)
        return;
    QFuture<std::string> future;
    try {
        future = m_photos.previewPhotoDataUrl(id);
    } catch (const std::exception& e) {
        qWarning() << "[preview] candidate indisponible" << e.what();
        return;
    }
    whenSettled(
        future, this, "photo d'aperçu",
        [this, id](const std::string& dataUrl) {
            // An empty data URL is treated as unavailable, and nothing is committed.
            if (dataUrl.empty()) {
                qWarning() << "[preview] candidate indisponible";
                return;
            }
            // The image and its candidate id are committed in one patch, so the grid and other
            // zones see the choice together.
            commit(Patch().setSource("previewImage", ImageSource::make(dataUrl)).set("previewImageId", id));
        },
        [](const std::exception_ptr& error) { warnPreview("candidate indisponible", error); });
}

void PreviewPhotoSection::chooseFile()
{
    if (!m_dialogs)
        return;
    OpenDialogOptions options;
    options.startIn = DialogStartFolder::Pictures;
    // The filter reuses the upload button's text as its label.
    options.filters.push_back({I18n::t("photozone.previewUpload"), {QStringLiteral("png"), QStringLiteral("jpg"),
        QStringLiteral("jpeg"), QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("bmp")}});
    whenSettled(
        m_dialogs->open(options), this, "choix de la photo d'aperçu",
        [this](const QStringList& paths) {
            // An empty list means the dialog was dismissed; nothing changes.
            if (!paths.isEmpty())
                uploadFile(paths.front());
        },
        [](const std::exception_ptr& error) { warnPreview("upload illisible", error); });
}

std::optional<std::string> PreviewPhotoSection::encodeUpload(const QByteArray& bytes)
{
    // Bytes refused by decodableImageBytes are rejected before any decoding.
    const std::optional<QByteArray> safe = decodableImageBytes(bytes);
    if (!safe)
        return std::nullopt;
    QBuffer input;
    input.setData(*safe);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    // Auto-transform applies the file's orientation metadata, so the stored JPEG is upright.
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    // The image is scaled only when previewUploadSize returns a different size. IgnoreAspectRatio
    // is used because that size is taken as final.
    const QSize size = previewUploadSize(image.size());
    if (size != image.size())
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.hasAlphaChannel()) {
        // JPEG has no alpha: transparent parts become white.
        QImage flat(image.size(), QImage::Format_RGB32);
        // White is painted first, so transparent pixels come out white in the JPEG.
        flat.fill(Qt::white);
        QPainter p(&flat);
        p.drawImage(0, 0, image);
        p.end();
        image = flat;
    }
    QByteArray jpeg;
    QBuffer output(&jpeg);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(JPEG_QUALITY);
    if (!writer.write(image))
        return std::nullopt;
    return "data:image/jpeg;base64," + jpeg.toBase64().toStdString();
}

void PreviewPhotoSection::uploadFile(const QString& path)
{
    // The worker lambda captures only the path and calls the static encodeUpload, so it touches no
    // member of the section.
    QFuture<std::optional<std::string>> encoded
        = runOnPool(m_photos.workers, [path]() -> std::optional<std::string> {
              QFile file(path);
              if (!file.open(QIODevice::ReadOnly))
                  return std::nullopt;
              return encodeUpload(file.readAll());
          });
    whenSettled(
        encoded, this, "photo d'aperçu importée",
        [this](const std::optional<std::string>& dataUrl) {
            if (!dataUrl) {
                qWarning() << "[preview] upload illisible";
            } else {
                // previewImageId is unset because an upload matches no candidate. No thumbnail
                // then shows selected, and other zones do not count it as taken.
                commit(Patch().setSource("previewImage", ImageSource::make(*dataUrl)).unset("previewImageId"));
            }
            // uploadFinished fires on the success, unreadable and failure paths alike.
            emit uploadFinished();
        },
        [this](const std::exception_ptr&) {
            qWarning() << "[preview] upload illisible";
            emit uploadFinished();
        });
}

} // namespace vellumo

#include "moc_PreviewPhotoSection.cpp"
