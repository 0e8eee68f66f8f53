#include "shell/ProgramLocale.h"

#include "kit/I18n.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace vellumo {

namespace {

// Qt's translation of its own texts. Qt 6 asks some texts in a context of
// its own that the French, Spanish, Italian and Portuguese files do not have
// yet, while their file-dialog context holds the same words ("Folder", the
// type the file dialog shows for a folder): those are looked up there.
class QtOwnTexts : public QTranslator
{
public:
    using QTranslator::QTranslator;

    QString translate(const char* context, const char* source, const char* disambiguation, int n) const override
    {
        QString text = QTranslator::translate(context, source, disambiguation, n);
        if (text.isEmpty() && context && qstrcmp(context, "QAbstractFileIconProvider") == 0)
            text = QTranslator::translate("QFileDialog", source, disambiguation, n);
        return text;
    }
};

} // namespace

ProgramLocale::ProgramLocale(QObject* parent)
    : QObject(parent)
{
    follow();
    I18n::onLanguageChanged(this, [this] { follow(); });
}

ProgramLocale::~ProgramLocale()
{
    if (m_texts) {
        QCoreApplication::removeTranslator(m_texts);
        delete m_texts;
    }
    if (!m_language.isEmpty())
        QLocale::setDefault(m_before);
}

void ProgramLocale::follow()
{
    if (!I18n::installed())
        return;
    const QString language = I18n::currentLanguage();
    if (language == m_language)
        return;
    if (m_language.isEmpty())
        m_before = QLocale();
    m_language = language;

    const QLocale locale = I18n::currentLocale();
    m_defaults.insert(language, locale);
    QLocale::setDefault(locale);

    if (m_texts) {
        QCoreApplication::removeTranslator(m_texts);
        delete m_texts;
        m_texts = nullptr;
    }
    auto* texts = new QtOwnTexts;
    if (!texts->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete texts;
        return;
    }
    QCoreApplication::installTranslator(texts);
    m_texts = texts;
}

} // namespace vellumo

#include "moc_ProgramLocale.cpp"
