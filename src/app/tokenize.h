// Splits a console line into words. Blanks, tabs, carriage returns and line
// feeds separate words; double quotes group blanks and tabs into one word and
// stay part of it. A last word that runs to the end of the text without a
// separator is counted but not listed (console lines always end in a line feed).
#pragma once

#include <string>
#include <string_view>
#include <vector>

int Tokenize(std::string_view text, std::vector<std::string>& tokens);
