#pragma once

// The projects the fault probe writes, shared by the killed child and the
// checker: version n of the large project differs from the others by its
// first text only, so a file tells which version it holds.

#include "document/ProjectFile.h"
#include "support/LargeProject.h"

#include <QString>

#include <string>

namespace vellumo::e2e {

inline constexpr int MOVING_PROJECTS = 6;
inline constexpr const char* LARGE_PROJECT_ID = "5d1b3c1e-3f0a-4c55-9a53-0e6f5b6f7a01";

inline std::string versionText(int version)
{
    return "version " + std::to_string(version);
}

inline ProjectFile faultVersion(size_t megabytes, int version)
{
    static size_t builtFor = 0;
    static Template base;
    if (builtFor != megabytes) {
        base = test::largeProject(megabytes, 7);
        builtFor = megabytes;
    }
    Template t = base;
    for (Element& e : t.elements) {
        if (e.typeText() == "text") {
            e = e.with(Patch().set("content", versionText(version)));
            break;
        }
    }
    Json metadata = Json::object();
    jsonSet(metadata, "id", LARGE_PROJECT_ID);
    jsonSet(metadata, "name", "Mariage Julie et Thomas");
    return templateToProjectFile(t, metadata);
}

// The version a file holds; -1 when it holds none.
inline int versionOf(const ProjectFile& file)
{
    for (const Element& e : projectFileToTemplate(file).elements) {
        if (e.typeText() != "text")
            continue;
        const std::string content = e.toJson().value("content", std::string());
        if (content.rfind("version ", 0) != 0)
            return -1;
        return std::stoi(content.substr(8));
    }
    return -1;
}

inline ProjectFile smallProject(int index)
{
    Template t;
    t.name = "Projet " + std::to_string(index);
    t.canvas = Canvas(Json::parse(R"({"width":1200,"height":1800,"backgroundColor":"#ffffff"})"));
    Json text = Json::parse(R"({"type":"text","x":10,"y":10,"width":400,"height":60,"content":"Bienvenue"})");
    jsonSet(text, "id", "t" + std::to_string(index));
    t.elements.emplace_back(std::move(text));
    Json metadata = Json::object();
    jsonSet(metadata, "name", t.name);
    return templateToProjectFile(t, metadata);
}

} // namespace vellumo::e2e
