// plot_driver: makes the plotting layer's calls named on its command line,
// one argument a call, so that tests can run any sequence in a process of
// its own. Before each call it prints "> " and the argument, so that a
// test can tell which call printed what.
//
//   metafl:XWIN  scrmod:reverse  disini  name:TITLE,AXIS  hsymbl:N
//   graf:XA,XE,XOR,XSTP,YA,YE,YOR,YSTP  rlsymb:S,X,Y  sendbf  endgrf  erase  disfin
//   setup       the solver's five set-up calls
//   curve:XA    one drawing as the solver makes it, from XA up to just below 0
//   dots:XA     the same with no sendbf between the points
//   say:TEXT    prints TEXT (flushed), for a test waiting on the output
//   wait        reads one line from standard input
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "plot/plot.hpp"
#include "solver/integrate.hpp"
#include "solver/search.hpp"

namespace {

std::vector<std::string> split(const std::string& s)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t comma = s.find(',', start);
        parts.push_back(s.substr(start, comma - start));
        if (comma == std::string::npos)
            return parts;
        start = comma + 1;
    }
}

float num(const std::vector<std::string>& a, size_t i)
{
    return i < a.size() ? std::strtof(a[i].c_str(), nullptr) : 0.0f;
}

// A curve of the solver's shape from XA up to just below 0: with updates it
// is the solver's own drawing, without them the same points with no sendbf.
void curve(float xa, bool update)
{
    table graf;
    double h = -static_cast<double>(xa) / 12001.0;
    for (int i = 0; i < steps; ++i) {
        graf[0][i] = xa + i * h;
        graf[1][i] = std::cos(8.0 * graf[0][i] / xa);
    }
    if (update) {
        draw(xa, 0.0, graf);
        return;
    }
    ::graf(xa, 0.0f, xa, -xa / 10.0f, -1.05f, 1.05f, 1.0f, 0.25f);
    hsymbl(3);
    for (int i = 0; i < steps; ++i)
        rlsymb(21, static_cast<float>(graf[0][i]), static_cast<float>(graf[1][i]));
    endgrf();
}

bool call(const std::string& arg)
{
    size_t colon = arg.find(':');
    std::string cmd = arg.substr(0, colon);
    std::string rest = colon == std::string::npos ? "" : arg.substr(colon + 1);
    std::vector<std::string> a = split(rest);
    if (cmd == "metafl") metafl(rest.c_str());
    else if (cmd == "scrmod") scrmod(rest.c_str());
    else if (cmd == "disini") disini();
    else if (cmd == "name") name(a[0].c_str(), a.size() > 1 ? a[1].c_str() : "");
    else if (cmd == "graf")
        ::graf(num(a, 0), num(a, 1), num(a, 2), num(a, 3), num(a, 4), num(a, 5), num(a, 6), num(a, 7));
    else if (cmd == "hsymbl") hsymbl(std::atoi(rest.c_str()));
    else if (cmd == "rlsymb") rlsymb(std::atoi(a[0].c_str()), num(a, 1), num(a, 2));
    else if (cmd == "sendbf") sendbf();
    else if (cmd == "endgrf") endgrf();
    else if (cmd == "erase") erase();
    else if (cmd == "disfin") disfin();
    else if (cmd == "setup") setup();
    else if (cmd == "curve") curve(num(a, 0), true);
    else if (cmd == "dots") curve(num(a, 0), false);
    else if (cmd == "say") {
        std::printf("%s\n", rest.c_str());
        std::fflush(stdout);
    } else if (cmd == "wait") {
        char line[256];
        if (!std::fgets(line, sizeof line, stdin))
            return true;
    } else
        return false;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        std::printf("> %s\n", argv[i]);
        if (!call(argv[i])) {
            std::printf("plot_driver: unknown call %s\n", argv[i]);
            return 2;
        }
    }
    return 0;
}
