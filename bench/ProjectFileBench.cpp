// Throughput of project files made mostly of embedded images: reading,
// validating and converting to the editor form, and writing back, beside the
// plain copy of the same file.
//
//   vellumo_bench_project_file [size in MB, default 50] [runs, default 5]

#include "document/ProjectFileReader.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <nlohmann/json.hpp>

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace vellumo;

namespace {

using Clock = std::chrono::steady_clock;

// Fills eight bytes per generator call, copying only what remains for the last chunk. fromRawData
// wraps raw without copying it into the QByteArray. 1,500,000 bytes become exactly 2,000,000
// characters.
std::string randomBase64(std::mt19937_64& rng, size_t bytes)
{
    std::string raw(bytes, '\0');
    for (size_t i = 0; i < bytes; i += 8) {
        const std::uint64_t r = rng();
        std::memcpy(raw.data() + i, &r, std::min<size_t>(8, bytes - i));
    }
    const QByteArray b64 = QByteArray::fromRawData(raw.data(), static_cast<qsizetype>(raw.size())).toBase64();
    return std::string(b64.constData(), static_cast<size_t>(b64.size()));
}

// About `megabytes` of file: distinct photos of ~2 MB, each used twice (a
// duplicated image shares its asset), and a few hundred ordinary elements.
Template makeDocument(size_t megabytes)
{
    // The fixed seed makes the document the same on every run of the program.
    std::mt19937_64 rng(42);
    Template t;
    t.id = "bench";
    t.name = "Benchmark été";
    t.canvas = Canvas(Json::parse(R"({"width":1200,"height":1800,"backgroundColor":"#ffffff","printFormat":"6x4"})"));
    const size_t imageBase64 = 2'000'000;
    // 50 MB gives 25 photos, shown as 50 image elements. Sizes under 2 MB give 0, which is raised
    // to one photo.
    const size_t images = std::max<size_t>(1, megabytes * 1'000'000 / imageBase64);
    int z = 0;
    for (size_t i = 0; i < images; ++i) {
        // imageBase64 / 4 * 3 is 1,500,000 raw bytes, whose base64 form is exactly imageBase64
        // characters.
        const auto src = ImageSource::fromBase64("image/jpeg", randomBase64(rng, imageBase64 / 4 * 3));
        // Both copies take the same src, and z keeps rising, so every element has its own zIndex:
        // images first, then texts.
        for (int copy = 0; copy < 2; ++copy) {
            Element e(Json::parse(R"({"type":"image","x":10,"y":20,"width":300,"height":200,"originalWidth":3000,"originalHeight":2000,"fit":"fill"})"));
            e = e.with(Patch().set("id", "img-" + std::to_string(i) + "-" + std::to_string(copy))
                           .set("zIndex", z++)
                           .setSource("src", src));
            t.elements.push_back(e);
        }
    }
    // The 300 texts include non-ASCII characters in their content.
    for (int i = 0; i < 300; ++i) {
        Json e = Json::parse(R"({"type":"text","x":12.5,"y":40,"width":500,"height":80,"content":"Joyeux anniversaire — Chloé","fontFamily":"Arial","fontSize":48,"color":"#222222"})");
        jsonSet(e, "id", "txt-" + std::to_string(i));
        jsonSet(e, "zIndex", z++);
        t.elements.emplace_back(std::move(e));
    }
    return t;
}

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // The buffer is sized from the file's length, and the whole file is read in one call.
    std::string text(std::filesystem::file_size(path), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// MB/s of the first run (cold: the process has not yet touched memory for
// this work) and the best and median of the following runs.
void report(const char* name, size_t bytes, int runs, const std::function<void()>& work)
{
    std::vector<double> seconds;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        work();
        seconds.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    const double mb = static_cast<double>(bytes) / 1e6;
    const double cold = seconds.front();
    std::vector<double> warm(seconds.begin() + (seconds.size() > 1 ? 1 : 0), seconds.end());
    std::sort(warm.begin(), warm.end());
    std::printf("%-52s %7.0f MB/s best %7.0f median %7.0f cold\n", name, mb / warm.front(),
        mb / warm[warm.size() / 2], mb / cold);
}

// Writing into fresh anonymous memory, first touch then second touch: the
// cost the system charges for memory a process has not used before.
void reportFreshMemory(size_t bytes)
{
    // The first memset pays for mapping each fresh page and the second writes the pages already
    // mapped. If mmap fails, nothing is printed.
    for (int touch = 0; touch < 1; ++touch) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            return;
        const auto t0 = Clock::now();
        std::memset(p, 1, bytes);
        const auto t1 = Clock::now();
        std::memset(p, 2, bytes);
        const auto t2 = Clock::now();
        munmap(p, bytes);
        const double mb = static_cast<double>(bytes) / 1e6;
        std::printf("%-52s %7.0f MB/s first touch, %.0f MB/s after\n", "memory (memset of fresh pages)",
            mb / std::chrono::duration<double>(t1 - t0).count(), mb / std::chrono::duration<double>(t2 - t1).count());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // stoul and stoi throw on a non-numeric argument.
    const size_t megabytes = argc > 1 ? std::stoul(argv[1]) : 50;
    const int runs = argc > 2 ? std::stoi(argv[2]) : 5;

    QTemporaryDir dir;
    const std::filesystem::path file = std::filesystem::path(dir.path().toStdString()) / "bench.vlmo";
    const std::filesystem::path copy = std::filesystem::path(dir.path().toStdString()) / "copy.vlmo";
    const std::filesystem::path saved = std::filesystem::path(dir.path().toStdString()) / "saved.vlmo";

    const Template document = makeDocument(megabytes);
    const Json metadata = Json::parse(R"({"id":"bench","name":"Benchmark été","status":"draft"})");
    // The text is built once. It becomes the file on disk, the byte count behind every MB/s figure
    // and the input to the in-memory parts.
    const std::string text = projectFileText(templateToProjectFile(document, metadata));
    writeFile(file, text);
    const size_t bytes = text.size();
    std::printf("project file: %.1f MB, %zu elements, %zu assets\n\n", static_cast<double>(bytes) / 1e6,
        document.elements.size(), templateToProjectFile(document, metadata).assets.size());

    // Measured over the file's byte count, to compare with the cold runs below.
    reportFreshMemory(bytes);
    // Two baselines: the library's file copy, and a read into memory followed by a write.
    report("plain file copy (kernel copy_file)", bytes, runs, [&] {
        std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
    });
    report("plain file copy (read into memory, write out)", bytes, runs, [&] { writeFile(copy, readFile(file)); });

    std::printf("\n");
    // Aborting on a changed element count stops a run that lost elements from reporting a speed.
    report("read + validate + convert (file read into memory)", bytes, runs, [&] {
        const Template t = projectFileToTemplate(lireFichierProjet(readFile(file)));
        if (t.elements.size() != document.elements.size())
            std::abort();
    });
    // The file is read through a memory mapping, not copied into a string first.
    report("read + validate + convert (file mapped)", bytes, runs, [&] {
        QFile f(QString::fromStdString(file.string()));
        if (!f.open(QIODevice::ReadOnly))
            std::abort();
        const uchar* data = f.map(0, f.size());
        const Template t = projectFileToTemplate(
            lireFichierProjet(std::string_view(reinterpret_cast<const char*>(data), static_cast<size_t>(f.size()))));
        if (t.elements.size() != document.elements.size())
            std::abort();
    });
    // writeProjectFile hands over the text in pieces, and each piece is written as it arrives. The
    // next report builds the whole text before writing it.
    report("convert + write (streamed to the file)", bytes, runs, [&] {
        std::ofstream out(saved, std::ios::binary | std::ios::trunc);
        writeProjectFile(templateToProjectFile(document, metadata), [&](std::string_view piece) {
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        });
    });
    report("convert + write (whole text, then to the file)", bytes, runs, [&] {
        writeFile(saved, projectFileText(templateToProjectFile(document, metadata)));
    });

    std::printf("\nparts, text in memory:\n");
    report("  parseJson", bytes, runs, [&] { parseJson(text); });
    // At most three runs are made of this parse.
    report("  nlohmann::ordered_json::parse, for comparison", bytes, std::min(runs, 3), [&] {
        const auto value = nlohmann::ordered_json::parse(text);
        if (!value.is_object())
            std::abort();
    });
    report("  lireFichierProjet + projectFileToTemplate", bytes, runs, [&] {
        projectFileToTemplate(lireFichierProjet(text));
    });
    report("  templateToProjectFile + projectFileText", bytes, runs, [&] {
        projectFileText(templateToProjectFile(document, metadata));
    });
    // saved holds the last write. Its size is compared with the generated text's.
    if (std::filesystem::file_size(saved) != bytes)
        std::printf("\nwarning: the saved file's size differs from the generated text's\n");
    return 0;
}
