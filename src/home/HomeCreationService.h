#pragma once

// The creations the new-project dialog asks for when it is opened from the
// home screen: a blank canvas, a built-in template, and the print designs,
// screens and videos of the template collections. The collections' own
// functions and the open project are handed in; every operation answers
// whether a project was opened (false when the user kept the current one,
// or on failure, which is logged).

#include "document/Enums.h"
#include "document/ProjectFile.h"

#include <QFuture>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace vellumo {

// What a creation needs of one layout of a template collection.
struct CollectionCard
{
    QString slug;
    QString layoutId;
    // The collection's names by language code, and its own name.
    QHash<QString, QString> names;
    QString collectionName;
    // The layout's format (shown in the name) and its catalogue reference.
    QString format;
    QString reference;
    // "realise" with a path: a finished member, copied as it is.
    QString provenance;
    QString memberPath;
    // The pattern file of the layout's group, re-laid onto the layout when
    // there is no finished member ("" when the group has none).
    QString pattern;
};

// A screen or video format of a template collection.
struct CollectionFormat
{
    QString slug;
    QString formatId;
    QHash<QString, QString> names;
    QString collectionName;
    double width = 0;
    double height = 0;
    // The format's own pattern file.
    QString pattern;
};

// The background resolver of a collection's pattern, opaque here.
class FondResolver;
using FondResolverPtr = std::shared_ptr<const FondResolver>;

struct CollectionFunctions
{
    std::function<std::optional<CollectionCard>(const QString& slug, const QString& layoutId)> findCollectionCard;
    // `video`: among the videos, else among the screens.
    std::function<std::optional<CollectionFormat>(const QString& slug, const QString& formatId, bool video)> findCollectionFormat;
    std::function<QFuture<ProjectFile>(const CollectionCard& card)> loadCollectionMember;
    // A pattern file of the collection.
    std::function<QFuture<ProjectFile>(const QString& slug, const QString& file)> loadPattern;
    std::function<QFuture<ProjectFile>(const CollectionCard& card)> loadBuiltinTemplate;
    std::function<ProjectFile(const ProjectFile& document, const QString& name, const QStringList& tags)> copierDocument;
    std::function<QFuture<FondResolverPtr>(const ProjectFile& pattern)> fondResolver;
    // The re-layings may take a while on large designs: they answer futures.
    std::function<QFuture<ProjectFile>(const ProjectFile& pattern, const ProjectFile& layout, const QString& name,
        const QStringList& tags, const FondResolverPtr& resolver)>
        declinerSurGabarit;
    std::function<QFuture<ProjectFile>(const ProjectFile& pattern, double width, double height, const QString& name,
        const QStringList& tags, const FondResolverPtr& resolver)>
        declinerEnEcran;
    std::function<QFuture<ProjectFile>(
        const ProjectFile& pattern, double width, double height, const QString& name, const QStringList& tags)>
        declinerEnVideo;
    // The text for `language`, else English, else empty.
    std::function<QString(const QHash<QString, QString>& texts, const QString& language)> localizedText;
};

class HomeCreationService : public QObject
{
    Q_OBJECT

public:
    static constexpr int RESOLVER_LIMIT_MS = 20000;

    struct Hooks
    {
        // The open project's operations; false: the user kept the current one.
        std::function<QFuture<bool>(double width, double height, bool twoCut, ContentType type)> newProject;
        // An empty name: the file's copy takes the default name of new projects.
        std::function<QFuture<bool>(const ProjectFile& file, const QString& name)> newProjectFromTemplate;
        std::function<void()> navigateToEditor;
        std::function<void()> closeDialog;
        std::function<QString()> language;
        int resolverLimitMs = RESOLVER_LIMIT_MS;
    };

    HomeCreationService(CollectionFunctions collections, Hooks hooks, QObject* parent = nullptr);

    QFuture<bool> creerAuxDimensions(double width, double height, bool twoCut, ContentType type);
    QFuture<bool> creerDepuisGabarit(const ProjectFile& file);
    QFuture<bool> creerDepuisCollection(const QString& slug, const QString& layoutId);
    QFuture<bool> creerEcranDeCollection(const QString& slug, const QString& formatId);
    QFuture<bool> creerVideoDeCollection(const QString& slug, const QString& formatId);

private:
    QString collectionName(const QHash<QString, QString>& names, const QString& own) const;
    QFuture<FondResolverPtr> resolver(const ProjectFile& pattern);
    // A screen or a video of a collection.
    QFuture<bool> creerFormat(const QString& slug, const QString& formatId, bool video);
    // `next` of the value of `first`, on this object's thread; a throw or a
    // failure of either fails the result.
    template <class T, class U>
    QFuture<U> chain(QFuture<T> first, std::function<QFuture<U>(const T&)> next);
    // Hands the document to the open project and reports the durations.
    QFuture<bool> finish(QFuture<ProjectFile> document, qint64 started, std::function<void(std::exception_ptr)> onError);
    QFuture<bool> navigateAfter(QFuture<bool> opening);

    CollectionFunctions m_collections;
    Hooks m_hooks;
};

} // namespace vellumo
