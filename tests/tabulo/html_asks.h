#pragma once
// Server html that asks Qt to draw more than it may: pictures carried in the text declaring a
// screen of 5600x5600 (125 MB decoded) and one of all the pictures' pixels; sizes, spans,
// spacing, padding, margins, lines and fonts past any screen, and each at its bound; and what
// held before and must keep holding. The tests lay each out on every road; the markup bench
// measures each beside the plain value.
#include <string>
#include <vector>

#include "test_support.h"

namespace tabulo_test {

struct HtmlAsk {
    const char* name;
    std::string html;
};

inline std::vector<HtmlAsk> htmlAsks() {
    const auto times = [](const std::string& piece, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += piece;
        return out;
    };
    const std::string large = carried(gifOnScreen(5600, 5600), "gif");
    return {
        {"1 picture of a 5600x5600 screen", large},
        {"8 pictures of a 5600x5600 screen", times(large, 8)},
        {"100 pictures of a 5600x5600 screen", times(large, 100)},
        {"a picture of all the pictures' pixels", carried(gifOnScreen(1448, 1448), "gif")},
        {"100 pictures given 100000x100000", times("<img width=\"100000\" height=\"100000\" src=\"\">", 100)},
        {"30 rows spanning 30000 columns", "<table>" + times("<tr><td colspan=\"30000\">x</td></tr>", 30) + "</table>"},
        // each row's cell spans every row below: the rows below move right
        {"1000 rows spanning every row below", "<table>" + times("<tr><td rowspan=\"1000\">x</td></tr>", 1000) + "</table>"},
        {"cellspacing and cellpadding of 2e9",
         "<table cellspacing=\"2000000000\" cellpadding=\"2000000000\"><tr><td>x</td></tr></table>"},
        {"a cell's padding of 2e9", "<table><tr><td style=\"padding:2000000000px\">x</td></tr></table>"},
        {"a table's margin of 2e9", "<table style=\"margin:2000000000px\"><tr><td>x</td></tr></table>"},
        {"a line's height of 2e9", "<p style=\"line-height:2000000000px\">x</p>"},
        {"a margin of 2e9", "<p style=\"margin-bottom:2000000000px\">x</p><p>y</p>"},
        {"a font of 1000 pixels over 32 kB", "<p style=\"font-size:1000px\">" + times("x ", 16 * 1024) + "</p>"},
        {"every size at its bound",
         "<style>* { margin: 1e9px; padding: 1e9px; line-height: 1e9px; font-size: 1e9px; border: 1e9px solid }</style>" +
             times("<p>x</p>", 5000)},
        {"300 tables at their bounds",
         times("<table cellspacing=\"1e9\" cellpadding=\"1e9\" border=\"1e9\"><tr><td>x</td><td>y</td></tr></table>", 300)},
        {"held: a rowspan of 10^6", "<table><tr><td rowspan=\"1000000\">x</td></tr></table>"},
        {"held: a font of 100000 pixels", "<p style=\"font-size:100000px\">x</p>"},
        {"held: a rule 2e9 wide", "<hr width=\"2000000000\">"},
        {"held: 32 k of \">\"", std::string(32 * 1024, '>')},
        {"held: 900 kB of quotes in an attribute", "<p title=\"" + std::string(900 * 1024, '\'') + "\">x</p>"},
    };
}

}  // namespace tabulo_test
