/*
 * Turns the list parameters into SQL text made of known column names, operators and placeholders,
 * with literals kept apart as bound values. compile_filter splits the text into tokens, and a
 * recursive-descent Parser builds the condition from them: parse_or calls parse_and, which calls
 * parse_primary, which reads a bracketed group or one comparison. While it writes SQL it appends
 * to params_, whose order must match that of the question marks. compile_sort needs no parser and
 * walks a comma-separated list. The first error ends the work and is handed up.
 */
#include "filter.h"

#include <cctype>
#include <charconv>
#include <optional>

#include "clock.h"

namespace devserver {
namespace {

// Bounds that keep a hostile filter within what one worker's stack and SQLite's parser hold.
constexpr int kMaxDepth = 16;
constexpr int kMaxComparisons = 200;

// End closes each token list, so the parser can look at the current token without first testing
// whether one is left.
enum class Tok { Open, Close, And, Or, Op, String, Number, Word, End };

struct Token {
  Tok kind;
  std::string text;
};

// PocketBase answers every malformed list parameter with this one sentence.
ApiError invalid_filter() { return bad_request("Something went wrong while processing your request."); }

Result<std::vector<Token>> tokenize(std::string_view s) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '(' || c == ')') {
      out.push_back({c == '(' ? Tok::Open : Tok::Close, {}});
      ++i;
    } else if (s.substr(i, 2) == "&&" || s.substr(i, 2) == "||") {
      out.push_back({s[i] == '&' ? Tok::And : Tok::Or, {}});
      i += 2;
    } else if (c == '=' || c == '!' || c == '<' || c == '>' || c == '~') {
      std::string op(1, c);
      // Takes a second character greedily, so "==" and "~=" pass as tokens and are refused later
      // by comparison. A lone "!" fails here.
      if (i + 1 < s.size() && (s[i + 1] == '=' || (c == '!' && s[i + 1] == '~'))) op += s[i + 1];
      if (op == "!") return std::unexpected(invalid_filter());
      out.push_back({Tok::Op, op});
      i += op.size();
    } else if (c == '\'' || c == '"') {
      std::string value;
      std::size_t j = i + 1;
      for (; j < s.size() && s[j] != c; ++j) {
        // A backslash keeps the next character as it is, so 'it\'s' gives it's and '\n' gives n.
        // Text that runs out before its closing quote is refused below.
        if (s[j] == '\\' && j + 1 < s.size()) ++j;
        value += s[j];
      }
      if (j >= s.size()) return std::unexpected(invalid_filter());
      out.push_back({Tok::String, std::move(value)});
      i = j + 1;
    } else if (std::isdigit(static_cast<unsigned char>(c)) || (c == '-' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      // Collects digits and dots loosely: "1.2.3" becomes one token, and parse_operand refuses it
      // because from_chars stops after 1.2.
      std::size_t j = i + 1;
      while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.')) ++j;
      out.push_back({Tok::Number, std::string(s.substr(i, j - i))});
      i = j;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@') {
      std::size_t j = i + 1;
      while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_' || s[j] == '.' || s[j] == '@')) ++j;
      out.push_back({Tok::Word, std::string(s.substr(i, j - i))});
      i = j;
    } else {
      return std::unexpected(invalid_filter());
    }
  }
  out.push_back({Tok::End, {}});
  return out;
}

// One side of a comparison: a column of the collection, or a literal.
struct Operand {
  std::optional<FieldType> column_type;  // set for columns
  std::string column;                    // quoted column name
  std::optional<SqlValue> value;         // set for literals; nullopt with !column_type means null
  bool is_null = false;
};

class Parser {
 public:
  // `c` and `auth_id` are held by reference and must outlive the parser. The token list must end
  // with End.
  Parser(const Collection& c, std::vector<Token> tokens, const std::string& auth_id)
      : c_(c), tokens_(std::move(tokens)), auth_id_(auth_id) {}

  Result<SqlCondition> parse() {
    auto sql = parse_or();
    if (!sql) return std::unexpected(sql.error());
    // Tokens left over after a full condition, as in "a=1 b=2" or a stray ")", make the filter
    // invalid.
    if (peek().kind != Tok::End) return std::unexpected(invalid_filter());
    return SqlCondition{*sql, std::move(params_)};
  }

 private:
  const Token& peek() const { return tokens_[pos_]; }
  // Stays on End once it is reached, so a cut-off filter such as "a =" yields End again and never
  // an index out of range.
  const Token& next() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }

  // A run of terms joined by one operator becomes one flat parenthesised list, never a nest of
  // pairs, whose depth would grow with the number of terms.
  Result<std::string> parse_or() { return parse_list(Tok::Or, " OR ", &Parser::parse_and); }
  Result<std::string> parse_and() { return parse_list(Tok::And, " AND ", &Parser::parse_primary); }

  // AND binds tighter because its lists are the terms of OR: a=1 || b=2 && c=3 gives ((a = ?) OR
  // ((b = ?) AND (c = ?))), column quotes left out. A single term is returned without extra
  // parentheses.
  Result<std::string> parse_list(Tok joiner, std::string_view word, Result<std::string> (Parser::*term)()) {
    auto first = (this->*term)();
    if (!first) return first;
    if (peek().kind != joiner) return first;
    std::string sql = "(" + *first;
    while (peek().kind == joiner) {
      next();
      auto more = (this->*term)();
      if (!more) return more;
      sql += word;
      sql += *more;
    }
    return sql + ")";
  }

  Result<std::string> parse_primary() {
    if (peek().kind == Tok::Open) {
      // Nesting is bounded so that a hostile filter cannot exhaust the worker's stack.
      if (++depth_ > kMaxDepth) return std::unexpected(invalid_filter());
      next();
      auto inner = parse_or();
      // Undone once the group is read, so the bound is on nesting and not on the number of groups:
      // sixteen levels pass, the seventeenth fails.
      --depth_;
      if (!inner) return inner;
      if (next().kind != Tok::Close) return std::unexpected(invalid_filter());
      return inner;  // already in parentheses when it has more than one term
    }
    // Counted over the whole filter and never lowered, so the 201st comparison fails.
    if (++comparisons_ > kMaxComparisons) return std::unexpected(invalid_filter());
    auto left = parse_operand();
    if (!left) return std::unexpected(left.error());
    const Token op = next();
    if (op.kind != Tok::Op) return std::unexpected(invalid_filter());
    auto right = parse_operand();
    if (!right) return std::unexpected(right.error());
    return comparison(*left, op.text, *right);
  }

  Result<Operand> parse_operand() {
    const Token t = next();
    Operand o;
    switch (t.kind) {
      case Tok::String: o.value = t.text; return o;
      case Tok::Number: {
        double d = 0;
        auto [ptr, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), d);
        if (ec != std::errc() || ptr != t.text.data() + t.text.size()) return std::unexpected(invalid_filter());
        o.value = d;
        return o;
      }
      case Tok::Word:
        // Reserved words are tried before the schema, so a field with such a name can't be reached
        // here. true and false become 1 and 0.
        if (t.text == "true" || t.text == "false") o.value = std::int64_t{t.text == "true"};
        else if (t.text == "null") o.is_null = true;
        else if (t.text == "@request.auth.id") o.value = auth_id_;
        else if (t.text == "@now") o.value = format_time(now_ms());
        else if (t.text == "id" || t.text == "created" || t.text == "updated") {
          o.column_type = t.text == "id" ? FieldType::Text : FieldType::Date;
          o.column = "\"" + t.text + "\"";
        } else if (const Field* f = c_.field(t.text)) {
          o.column_type = f->type;
          o.column = "\"" + f->name + "\"";
        } else {
          return std::unexpected(invalid_filter());
        }
        return o;
      default: return std::unexpected(invalid_filter());
    }
  }

  // Gives the SQL for one side, and pushes one value each time it returns a question mark. A null
  // takes the empty value of the column on the other side, because "= NULL" never holds in SQL: 0
  // against a Number or Bool column, the text null against Json, otherwise an empty text.
  std::string render(const Operand& o, const Operand& other) {
    if (o.column_type) return o.column;
    if (o.is_null) {
      switch (other.column_type.value_or(FieldType::Text)) {
        case FieldType::Number: params_.emplace_back(0.0); break;
        case FieldType::Bool: params_.emplace_back(std::int64_t{0}); break;
        case FieldType::Json: params_.emplace_back(std::string("null")); break;
        default: params_.emplace_back(std::string()); break;
      }
      return "?";
    }
    params_.push_back(*o.value);
    return "?";
  }

  Result<std::string> comparison(const Operand& l, const std::string& op, const Operand& r) {
    if (op == "~" || op == "!~") {
      std::string lhs = render(l, r);
      if (!r.column_type && r.value && std::holds_alternative<std::string>(*r.value)) {
        std::string text = std::get<std::string>(*r.value);
        // Text without a % is searched for anywhere, with LIKE's own signs escaped: a_b is bound
        // as %a\_b%. Text with a % is taken as a ready pattern, so a% matches a prefix.
        if (text.find('%') == std::string::npos) {
          std::string escaped;
          for (char ch : text) {
            if (ch == '%' || ch == '_' || ch == '\\') escaped += '\\';
            escaped += ch;
          }
          text = "%" + escaped + "%";
        }
        params_.emplace_back(text);
        return "(" + lhs + (op == "~" ? " LIKE" : " NOT LIKE") + " ? ESCAPE '\\')";
      }
      std::string rhs = render(r, l);
      return "(" + lhs + (op == "~" ? " LIKE " : " NOT LIKE ") + rhs + ")";
    }
    if (op != "=" && op != "!=" && op != ">" && op != ">=" && op != "<" && op != "<=")
      return std::unexpected(invalid_filter());
    // Two statements, since the operands of + have no fixed order of evaluation and the left value
    // must be pushed first: 5 < n gives (? < "n") with 5 bound.
    std::string lhs = render(l, r);
    std::string rhs = render(r, l);
    return "(" + lhs + " " + op + " " + rhs + ")";
  }

  const Collection& c_;
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  int depth_ = 0;
  int comparisons_ = 0;
  const std::string& auth_id_;
  std::vector<SqlValue> params_;
};

}  // namespace

Result<SqlCondition> compile_filter(const Collection& c, std::string_view filter, const std::string& auth_id) {
  auto tokens = tokenize(filter);
  if (!tokens) return std::unexpected(tokens.error());
  // Only End is there, so the filter was empty or blank.
  if (tokens->size() == 1) return SqlCondition{"1", {}};
  return Parser(c, std::move(*tokens), auth_id).parse();
}

// Writes one ORDER BY term per item: "name,-updated" gives "name" ASC, "updated" DESC, rowid. A
// leading + is allowed and means ascending, and empty items are skipped.
Result<std::string> compile_sort(const Collection& c, std::string_view sort) {
  std::string out;
  std::size_t start = 0;
  while (start <= sort.size()) {
    std::size_t comma = sort.find(',', start);
    if (comma == std::string_view::npos) comma = sort.size();
    std::string_view item = sort.substr(start, comma - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    start = comma + 1;
    if (item.empty()) continue;
    std::string direction = " ASC";
    if (item.front() == '-' || item.front() == '+') {
      if (item.front() == '-') direction = " DESC";
      item.remove_prefix(1);
    }
    std::string column;
    if (item == "@random") column = "RANDOM()";
    else if (item == "id" || item == "created" || item == "updated" || c.field(item)) column.append("\"").append(item).append("\"");
    else return std::unexpected(invalid_filter());
    if (!out.empty()) out += ", ";
    out += column + (item == "@random" ? "" : direction);
  }
  // rowid breaks ties, so rows with equal sort keys still come out in a definite order.
  return out.empty() ? std::string("rowid") : out + ", rowid";
}

}  // namespace devserver
