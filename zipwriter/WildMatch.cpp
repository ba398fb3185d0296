/*
 * Matches names against wildcard patterns. "?" is any one character, "*" any run, "<...>" a set of
 * characters and ranges (negated by a leading "!" or "^"), and "*<...>" a run of characters from
 * that set. Pattern and text are decoded from UTF-8 into code points and, unless exact, ASCII
 * letters are lower-cased. MatchCase compares them position by position up to the first star, then
 * hands the rest to a tokenizer and a table matcher that tries every way to split the remaining
 * text. wmMatch is the only success; the other codes tell where matching stopped.
 */
#include "zipwriter/WildMatch.h"

#include "platform/CodePage.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace mv {

namespace {

using Chars = std::vector<uint32_t>;

// Code points, with ASCII letters lower-cased unless exact; a broken byte
// stands for itself.
Chars Fold(const std::string& s, bool exact) {
    Chars out;
    out.reserve(s.size());
    size_t pos = 0;
    while (pos < s.size()) {
        uint32_t c;
        size_t start = pos;
        // A byte that does not decode is kept as its own value, so names with broken UTF-8 still
        // compare.
        if (!platform::DecodeUtf8(s, pos, c)) c = static_cast<uint8_t>(s[start]);
        if (!exact && c >= 'A' && c <= 'Z') c += 'a' - 'A';
        out.push_back(c);
    }
    return out;
}

struct TSet {
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    bool negated = false;
    bool Allows(uint32_t c) const {
        bool in = false;
        for (const auto& r : ranges)
            if (c >= r.first && c <= r.second) in = true;
        // Negation flips membership: "<!a-c>" allows any code point outside a..c.
        return in != negated;
    }
};

// Reads the set that opens at p[i] == '<'. On success i stands on its ">".
int ReadSet(const Chars& p, size_t& i, TSet& set) {
    ++i;
    if (i < p.size() && (p[i] == '!' || p[i] == '^')) {
        set.negated = true;
        ++i;
    }
    if (i >= p.size() || p[i] == '>') return wmMalformed; // "<" at the end, or "<>"
    while (i < p.size() && p[i] != '>') {
        uint32_t lo = p[i];
        if (i + 1 < p.size() && p[i + 1] == '-') {
            // A dash needs an upper bound, so "<a->" is malformed.
            if (i + 2 >= p.size() || p[i + 2] == '>') return wmMalformed;
            // Bounds are not reordered, so "<z-a>" allows nothing.
            set.ranges.push_back({lo, p[i + 2]});
            i += 3;
        } else {
            set.ranges.push_back({lo, lo});
            ++i;
        }
    }
    // A set never closed by ">" is malformed.
    return i < p.size() ? wmMatch : wmMalformed;
}

struct TToken {
    enum Kind { tkLiteral, tkAny, tkSet, tkStar } kind = tkLiteral;
    uint32_t c = 0;
    TSet set;
    bool limited = false;
};

// Splits the rest of a pattern (from a star on) into tokens.
int Tokenize(const Chars& p, size_t i, std::vector<TToken>& out) {
    while (i < p.size()) {
        TToken t;
        t.kind = TToken::tkLiteral;
        if (p[i] == '*') {
            t.kind = TToken::tkStar;
            if (i + 1 < p.size() && p[i + 1] == '<') {
                ++i;
                if (ReadSet(p, i, t.set) != wmMatch) return wmMalformed;
                t.limited = true;
            }
        } else if (p[i] == '?') {
            t.kind = TToken::tkAny;
        } else if (p[i] == '<') {
            t.kind = TToken::tkSet;
            if (ReadSet(p, i, t.set) != wmMatch) return wmMalformed;
        } else {
            t.c = p[i];
        }
        out.push_back(std::move(t));
        // After a set, i stands on its ">", so this step moves past it.
        ++i;
    }
    return wmMatch;
}

// Whether tokens match text[j..] entirely: one row of booleans per token,
// filled from the end, O(tokens x text).
bool MatchTokens(const std::vector<TToken>& toks, const Chars& t, size_t j0) {
    const size_t n = t.size() - j0;
    std::vector<char> next(n + 1, 0), cur(n + 1, 0);
    // The table is built backwards. next is the row for the tokens after k, and cur, built from
    // it, is the row for the tokens from k on.
    next[n] = 1; // no tokens left: only the empty rest matches
    for (size_t k = toks.size(); k-- > 0;) {
        const TToken& tk = toks[k];
        if (tk.kind == TToken::tkStar) {
            cur[n] = next[n];
            for (size_t j = n; j-- > 0;) {
                bool pass = !tk.limited || tk.set.Allows(t[j0 + j]);
                // A star at j either matches nothing (next[j]) or takes t[j], if the limiting set
                // allows it, and keeps going in its own row (cur[j+1]).
                cur[j] = next[j] || (pass && cur[j + 1]);
            }
        } else {
            // A single-character token cannot match the empty rest.
            cur[n] = 0;
            for (size_t j = 0; j < n; ++j) {
                uint32_t c = t[j0 + j];
                bool ok = tk.kind == TToken::tkAny || (tk.kind == TToken::tkSet && tk.set.Allows(c)) ||
                          (tk.kind == TToken::tkLiteral && tk.c == c);
                cur[j] = ok && next[j + 1];
            }
        }
        std::swap(cur, next);
    }
    return next[0] != 0;
}

int MatchCase(const std::string& pattern, const std::string& text, bool exactCase) {
    const Chars p = Fold(pattern, exactCase), t = Fold(text, exactCase);
    // A lone star matches everything, including an empty name.
    if (p.size() == 1 && p[0] == '*') return wmMatch;
    size_t i = 0, j = 0;
    while (i < p.size()) {
        // When the text runs out, only a final lone star still matches: "ab*" matches "ab" but
        // "ab?" does not.
        if (j >= t.size()) return (p[i] == '*' && i + 1 == p.size()) ? wmMatch : wmTextEnded;
        if (p[i] == '*') {
            std::vector<TToken> toks;
            if (Tokenize(p, i, toks) != wmMatch) return wmMalformed;
            // Everything from the first star on goes to the table matcher, which handles any
            // number of stars without backtracking.
            return MatchTokens(toks, t, j) ? wmMatch : wmTextEnded;
        }
        if (p[i] == '<') {
            TSet set;
            if (ReadSet(p, i, set) != wmMatch) return wmMalformed;
            if (!set.Allows(t[j])) return wmNotInSet;
        } else if (p[i] != '?' && p[i] != t[j]) {
            return wmLiteral;
        }
        ++i;
        ++j;
    }
    // If the pattern ends before the text, the result is wmPatternEnded.
    return j >= t.size() ? wmMatch : wmPatternEnded;
}

} // namespace

int Match(const std::string& pattern, const std::string& text) {
    return MatchCase(pattern, text, false);
}

bool WildcardMatch(const std::string& pattern, const std::string& text) {
    return MatchCase(pattern, text, false) == wmMatch;
}

bool WildcardMatchExact(const std::string& pattern, const std::string& text) {
    return MatchCase(pattern, text, true) == wmMatch;
}

} // namespace mv
