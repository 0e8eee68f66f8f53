// Writes the documents of the built-in templates. Run it after changing the
// index and commit what it wrote:
//   gen-builtin-templates [folder]   (default: the source tree's
//   resources/assets/templates)

#include "BuiltinTemplateDocuments.h"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString folder = args.size() > 1 ? args.at(1) : QStringLiteral(VELLUMO_TEMPLATES_DIR);
    try {
        const int written = vellumo::writeBuiltinTemplates(folder);
        std::printf("%d documents written to %s\n", written, qPrintable(folder));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gen-builtin-templates: %s\n", e.what());
        return 1;
    }
    return 0;
}
