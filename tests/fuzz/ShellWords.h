// A small reader of POSIX shell words (sh -c), for checking what quoting gives back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrim::fuzz {

// The words of one simple command line, quotes removed. A "$" or "`" inside double quotes stays as
// text (the checks compare against "$name" literally). Nothing when the line is unterminated or
// holds an unquoted character that the shell would take as an operator, an expansion, a pattern or
// a comment: a word that depends on any of them is not given back as it was written.
inline std::optional<std::vector<std::string>> ShellWords(std::string_view line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) {
                words.push_back(word);
                word.clear();
                inWord = false;
            }
        } else if (c == '\'') {
            const auto close = line.find('\'', i + 1);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            word += line.substr(i + 1, close - i - 1);
            inWord = true;
            i = close;
        } else if (c == '"') {
            std::size_t j = i + 1;
            for (; j < line.size() && line[j] != '"'; ++j) {
                if (line[j] == '\\' && j + 1 < line.size()
                    && std::string_view("$`\"\\\n").find(line[j + 1]) != std::string_view::npos) {
                    if (line[++j] != '\n') {
                        word += line[j];
                    }
                } else {
                    word += line[j];
                }
            }
            if (j == line.size()) {
                return std::nullopt;
            }
            inWord = true;
            i = j;
        } else if (c == '\\') {
            if (i + 1 == line.size()) {
                return std::nullopt;
            }
            if (line[++i] != '\n') {
                word += line[i];
                inWord = true;
            }
        } else if (std::string_view("|&;<>()$`*?[").find(c) != std::string_view::npos
                   || (!inWord && (c == '#' || c == '~'))) {
            return std::nullopt;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

// A script cut into its lines at the line ends that are not quoted.
inline std::vector<std::string> ShellLines(std::string_view script)
{
    std::vector<std::string> lines(1);
    char quote = 0;
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        if (c == '\n' && quote == 0) {
            lines.emplace_back();
            continue;
        }
        lines.back() += c;
        if (quote == 0 && c == '\\' && i + 1 < script.size()) {
            lines.back() += script[++i];
        } else if (quote == '"' && c == '\\' && i + 1 < script.size()) {
            lines.back() += script[++i];
        } else if (quote == 0 && (c == '\'' || c == '"')) {
            quote = c;
        } else if (c == quote) {
            quote = 0;
        }
    }
    return lines;
}

} // namespace veltrim::fuzz
