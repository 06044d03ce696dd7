// The house: every folder under src/ stands on a floor, and an #include may
// only point at its own folder or a lower floor; no two folders include each
// other, directly or through a third. The converter never links the bank reader.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Floors from the bottom. A new folder must be given its floor here.
const std::map<std::string, int>& floors() {
    static const std::map<std::string, int> table{
        {"host", 0},     {"format", 1},   {"midi", 1},     {"state", 2},  {"config", 3},   {"xi", 3},
        {"samples", 3},  {"bankread", 3}, {"bank", 4},     {"playback", 4}, {"driver", 5}, {"dump", 6},
        {"play", 5},     {"report", 5},   {"xiwrite", 2},  {"import", 4},   {"soundfile", 1},
        {"soundfont", 1}, {"resample", 1}, {"edit", 5},
    };
    return table;
}

using Graph = std::map<std::string, std::set<std::string>>;

// folder -> folders its files include, from the #include "folder/..." lines.
Graph includeGraph(const fs::path& src, std::vector<std::string>& unknown) {
    Graph graph;
    const std::regex include(R"re(^\s*#\s*include\s*"([^/"]+)/[^"]+")re");
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const std::string folder = fs::relative(entry.path(), src).begin()->string();
        graph[folder];
        std::ifstream file(entry.path());
        std::string line;
        std::smatch m;
        while (std::getline(file, line))
            if (std::regex_search(line, m, include)) {
                if (m[1] != folder) graph[folder].insert(m[1]);
                if (!floors().count(m[1])) unknown.push_back(entry.path().string() + " includes " + m[1].str());
            }
    }
    return graph;
}

// The folders reachable from `from`.
std::set<std::string> reachable(const Graph& graph, const std::string& from) {
    std::set<std::string> seen;
    std::vector<std::string> todo{from};
    while (!todo.empty()) {
        const std::string at = todo.back();
        todo.pop_back();
        auto it = graph.find(at);
        if (it == graph.end()) continue;
        for (const auto& next : it->second)
            if (seen.insert(next).second) todo.push_back(next);
    }
    return seen;
}

TEST(House, IncludesPointDownOnly) {
    std::vector<std::string> unknown;
    const Graph graph = includeGraph(fs::path(FENWARO_SOURCE_DIR) / "src", unknown);
    EXPECT_TRUE(unknown.empty()) << unknown.front();
    for (const auto& [folder, targets] : graph) {
        ASSERT_TRUE(floors().count(folder)) << "src/" << folder << " has no floor in the house";
        for (const auto& target : targets) {
            if (!floors().count(target)) continue;
            EXPECT_LT(floors().at(target), floors().at(folder)) << "src/" << folder << " includes src/" << target;
        }
        EXPECT_FALSE(reachable(graph, folder).count(folder)) << "src/" << folder << " includes itself through others";
    }
    for (const char* lower : {"host", "format", "state", "config", "xi", "samples", "bank", "bankread"})
        EXPECT_FALSE(reachable(graph, lower).count("driver")) << "src/" << lower << " reaches src/driver";
}

// A graph with a cycle through a third folder, to show the test sees one.
TEST(House, CycleThroughAThirdFolderIsFound) {
    const Graph graph{{"a", {"b"}}, {"b", {"c"}}, {"c", {"a"}}, {"d", {"a"}}};
    EXPECT_TRUE(reachable(graph, "a").count("a"));
    EXPECT_FALSE(reachable(graph, "d").count("d"));
}

// target -> the libraries it links, as CMake resolved them.
std::map<std::string, std::set<std::string>> linkGraph() {
    std::map<std::string, std::set<std::string>> graph;
    std::ifstream file(FENWARO_LINK_GRAPH);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string target, libraries;
        words >> target;
        std::getline(words, libraries);
        std::istringstream list(libraries);
        std::string library;
        while (std::getline(list, library, ';')) {
            library.erase(0, library.find_first_not_of(' '));
            if (!library.empty()) graph[target].insert(library);
        }
        graph[target];
    }
    return graph;
}

TEST(House, ConverterDoesNotLinkTheBankReader) {
    const auto graph = linkGraph();
    ASSERT_TRUE(graph.count("fenwaro")) << "no link graph at " << FENWARO_LINK_GRAPH;
    Graph asGraph(graph.begin(), graph.end());
    EXPECT_FALSE(reachable(asGraph, "fenwaro").count("fenwaro_bankread"));
    EXPECT_TRUE(reachable(asGraph, "fenwaro-dump").count("fenwaro_bankread"));
}

// libsndfile reaches the programs through src/soundfile alone: no other
// folder includes its header or opens a sound file over file calls of its
// own, and no other library links it. The converter links neither.
TEST(House, SoundFilesGoThroughTheirOwnLayer) {
    const fs::path src = fs::path(FENWARO_SOURCE_DIR) / "src";
    const std::regex ownWay(R"re(#\s*include\s*<sndfile\.h>|\bsf_open|\bSF_VIRTUAL_IO\b)re");
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file() || fs::relative(entry.path(), src).begin()->string() == "soundfile") continue;
        std::ifstream file(entry.path());
        std::string line;
        while (std::getline(file, line))
            EXPECT_FALSE(std::regex_search(line, ownWay)) << entry.path().string() << ": " << line;
    }
    const auto graph = linkGraph();
    ASSERT_TRUE(graph.count("fenwaro_soundfile")) << "no fenwaro_soundfile in the link graph at " << FENWARO_LINK_GRAPH;
    for (const auto& [target, libraries] : graph) {
        if (target != "fenwaro_soundfile") {
            EXPECT_FALSE(libraries.count("PkgConfig::SNDFILE")) << target;
        }
    }
    Graph asGraph(graph.begin(), graph.end());
    EXPECT_FALSE(reachable(asGraph, "fenwaro").count("fenwaro_soundfile"));
    EXPECT_FALSE(reachable(asGraph, "fenwaro").count("PkgConfig::SNDFILE"));
    // A build with libsndfile gives the layer to every program built that uses it.
    if (!graph.at("fenwaro_soundfile").empty()) {
        for (const char* program : {"fenwaro-dump", "fenwaro-play", "fenwaro-import"}) {
            if (!graph.at(program).empty()) {
                EXPECT_TRUE(reachable(asGraph, program).count("fenwaro_soundfile")) << program;
            }
        }
    }
}

// libsoxr likewise reaches the importer through src/resample alone: no other
// folder includes its header and no other library links it.
TEST(House, ResamplingGoesThroughItsOwnLayer) {
    const fs::path src = fs::path(FENWARO_SOURCE_DIR) / "src";
    const std::regex ownWay(R"re(#\s*include\s*<soxr\.h>|\bsoxr_[a-z_]+\s*\()re");
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file() || fs::relative(entry.path(), src).begin()->string() == "resample") continue;
        std::ifstream file(entry.path());
        std::string line;
        while (std::getline(file, line))
            EXPECT_FALSE(std::regex_search(line, ownWay)) << entry.path().string() << ": " << line;
    }
    const auto graph = linkGraph();
    ASSERT_TRUE(graph.count("fenwaro_resample")) << "no fenwaro_resample in the link graph at " << FENWARO_LINK_GRAPH;
    for (const auto& [target, libraries] : graph) {
        if (target != "fenwaro_resample") {
            EXPECT_FALSE(libraries.count("PkgConfig::SOXR")) << target;
            EXPECT_FALSE(libraries.count("$<LINK_ONLY:PkgConfig::SOXR>")) << target;
        }
    }
    Graph asGraph(graph.begin(), graph.end());
    EXPECT_FALSE(reachable(asGraph, "fenwaro").count("fenwaro_resample"));
}

// The file systems in memory and with failing calls are for tests and fuzzers:
// no program ships them, while the tests' own support library does link them.
TEST(House, NoProgramLinksTheTestDoubles) {
    const auto graph = linkGraph();
    ASSERT_TRUE(graph.count("fenwaro")) << "no link graph at " << FENWARO_LINK_GRAPH;
    Graph asGraph(graph.begin(), graph.end());
    for (const char* program : {"fenwaro", "fenwaro-dump", "fenwaro-play", "fenwaro-import"})
        EXPECT_FALSE(reachable(asGraph, program).count("fenwaro_host_testing")) << program;
    EXPECT_TRUE(reachable(asGraph, "fenwaro_test_support").count("fenwaro_host_testing"));
    // Where the programs are built, their libraries are in the graph.
    EXPECT_TRUE(reachable(asGraph, "fenwaro-dump").count("fenwaro_host"));
}

}  // namespace
