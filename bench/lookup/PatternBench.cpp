// Times the extraction of the five patterns over two large pages and compares it with Perl's
// engine extracting the same captures in the same run. Prints the ratio ours/Perl per page.
#include "PatternMatcher.h"
#include "Search.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace lookup = pinpost::lookup;

std::vector<std::string> Extract(lookup::PatternMatcher& matcher, const std::string& page) {
    std::vector<std::string> captures;
    for (const char* pattern : {lookup::patterns::kAddress, lookup::patterns::kCity,
                                lookup::patterns::kCountry, lookup::patterns::kState}) {
        matcher.SetRegEx(pattern);
        matcher.SetSubject(page);
        captures.push_back(matcher.Match() ? matcher.SubExpression(2) : "(none)");
    }
    matcher.SetRegEx(lookup::patterns::kHostName);
    matcher.SetSubject(page);
    while (matcher.MatchAgain())
        captures.push_back(matcher.SubExpression(1));
    return captures;
}

// Filler markup like a real page's: navigation, tables of links, scripts.
std::string FillerBlock(std::mt19937& random, const char* separator) {
    std::ostringstream out;
    out << "<div class=\"nav\"><ul><li><a href=\"/tools/" << random() % 1000
        << "\">Tool</a></li><li><a href=\"/about\">About</a></li></ul></div>" << separator
        << "<table class=\"data\"><tr><td>Key " << random() % 100 << "</td><td align=right>"
        << random() << "</td></tr></table>" << separator << "<script>var x = " << random() % 9999
        << "; if (x > 3) { x = x / 2; }</script>" << separator;
    return out.str();
}

// A page holding every wanted cell among filler, lines joined by `separator` ("" gives one line).
std::string MakePage(std::size_t size, const char* separator) {
    std::mt19937 random(7);
    std::string page = "<html><head><title>Lookup</title></head><body>";
    page += separator;
    auto fill = [&](std::size_t until) {
        while (page.size() < until)
            page += FillerBlock(random, separator);
    };
    fill(size / 5);
    page += "<p>Lookup IP Address: <a href=\"/lookups/iplocation.asp?ipaddress=192.0.2.7\">"
            "192.0.2.7</a></p>";
    page += separator;
    fill(2 * size / 5);
    page += "<tr><td>City</td><td align=left><b>Trondheim</b></td></tr>";
    page += separator;
    page += "<tr><td>Country</td><td align=left><b>Norway</b></td></tr>";
    page += separator;
    page += "<tr><td>State or Region</td><td align=left><b>Tr\xc3\xb8ndelag</b></td></tr>";
    page += separator;
    fill(3 * size / 5);
    for (int i = 0; i < 50; ++i) {
        page +=
            "<a href=\"http://reverse.test/whois/host" + std::to_string(i) + ".example\">Whois</a>";
        page += separator;
    }
    fill(size);
    return page + "</body></html>\n";
}

struct PerlResult {
    double secondsPerRun = 0;
    std::vector<std::string> captures;
};

PerlResult RunPerl(const std::string& page, int iterations) {
    const auto file = std::filesystem::temp_directory_path() / "pinpost-bench-page.html";
    std::ofstream(file, std::ios::binary) << page;
    const std::string command = std::string("perl '") + PINPOST_PERL_EXTRACT + "' '" +
                                file.string() + "' " + std::to_string(iterations);
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    if (pipe)
        ::pclose(pipe);
    std::filesystem::remove(file);
    PerlResult result;
    std::istringstream lines(output);
    std::string line;
    if (std::getline(lines, line))
        result.secondsPerRun = std::stod(line);
    while (std::getline(lines, line))
        result.captures.push_back(line);
    return result;
}

void Compare(const char* name, const std::string& page, int iterations) {
    lookup::PatternMatcher matcher;
    std::vector<std::string> ours = Extract(matcher, page); // warm-up and reference captures
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < iterations; ++i)
        ours = Extract(matcher, page);
    const double oursPerRun =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
        iterations;
    const PerlResult perl = RunPerl(page, iterations);

    std::printf("%-28s %8zu bytes  ours %9.3f ms  perl %9.3f ms  ratio ours/perl %.3f  %s\n", name,
                page.size(), oursPerRun * 1e3, perl.secondsPerRun * 1e3,
                oursPerRun / perl.secondsPerRun,
                ours == perl.captures ? "same captures" : "CAPTURES DIFFER");
    std::printf("  city=%s country=%s state=%s address=%s hosts=%zu\n", ours[1].c_str(),
                ours[2].c_str(), ours[3].c_str(), ours[0].c_str(), ours.size() - 4);
}

} // namespace

int main() {
    Compare("200 KiB page, many lines", MakePage(200 * 1024, "\n"), 200);
    Compare("1 MiB page, one line", MakePage(1024 * 1024, ""), 5);
    return 0;
}
