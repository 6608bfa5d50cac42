#include "core/url.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

extern char** environ;

namespace wrenfield {
namespace {

// Inputs whose outcome Node's WHATWG URL implementation decides; parse_url must agree.
// Node is laxer than UTS #46 on labels that mix writing directions and on punycode that decodes to
// plain ASCII; parse_url follows UTS #46 there, so such names stay out of this table.
const std::vector<std::string> inputs = {
    // White space, controls, tabs and line breaks.
    "  https://example.com  ",
    "\t\nhttps://exa\tmple.com\n",
    "\x01http://example.com\x1f",
    "ht\ntp://example.com",
    "https://example.com/\r\n",
    "\x7fhttp://example.com",
    // Schemes, and text that has none.
    "HTTP://EXAMPLE.COM",
    "HtTpS://Example.Com/Path/",
    "http",
    "http:",
    "https://",
    "://example.com",
    "1http://example.com",
    "example.com",
    "localhost:8090",
    "127.0.0.1:8090",
    "ftp://host",
    "FTP://host:21",
    "mailto:x@y",
    "wrenfield://app",
    "ws://host:80",
    "wss://host:444",
    "git+ssh://git@host:22/repo",
    "a.b-c+d://X",
    "data:text/plain,hi",
    "file:///etc/passwd",
    "file://Host/share",
    "file://localhost/x",
    "file://C:/x",
    "file://exa mple/x",
    "file:\\\\host\\x",
    // Non-special schemes keep an opaque host.
    "foo://exa mple",
    "foo://H%41st",
    "foo://h\xc3\xbc",
    "foo://h:80\\x",
    "foo://:80",
    "foo://user@",
    "foo://",
    "foo:/x",
    "foo://[::1]:5",
    // Missing, extra and backward slashes.
    "http:example.com",
    "http:/example.com",
    "http:\\\\example.com",
    "http:\\/\\/example.com",
    "http:///example.com",
    "https:////example.com/",
    "http:/",
    "http:///",
    // Credentials: anything goes, the last "@" ends them.
    "http://user:pass@host",
    "http://@host",
    "http://user@",
    "http://a@b@host",
    "http://us er:p@ss@host",
    "http://user:pa:ss@host:81",
    "http://user@:80",
    "http://[::1]@host",
    "http://user@host@",
    "http://u@h/x@y",
    // Domains: percent-decoding and forbidden code points.
    "http://exa mple.com",
    "http://%41.com",
    "http://a%2Fb.com",
    "http://%zz.com",
    "http://%25.com",
    "http://a%00b.com",
    "http://exa<mple.com",
    "http://ex^ample.com",
    "http://ex|ample.com",
    "http://a_b.com",
    "http://a*b.com",
    "http://-a-.com",
    "http://a..b",
    "http://.",
    "http://example.com.",
    "http://%C3%BC.com",
    "http://%FF.com",
    "http://%C2%AD",
    "http://ex%C2%ADample.com",
    // Internationalised names, and labels already in punycode.
    "http://b\xc3\xbc"
    "cher.de",
    "https://B\xc3\x9c"
    "CHER.de",
    "http://\xe4\xbe\x8b\xe3\x81\x88.jp",
    "http://\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80.\xd1\x80\xd1\x84",
    "http://\xe2\x98\x83.com",
    "http://fa\xc3\x9f.de",
    "http://\xc3\xbc_x.com",
    "http://\xef\xac\x80.com",
    "http://a\xe2\x80\x8d"
    "b.com",
    "http://\xd9\x85\xd8\xab\xd8\xa7\xd9\x84.\xd8\xa5\xd8\xae\xd8\xaa\xd8\xa8\xd8\xa7\xd8\xb1",
    "http://\xcc\x81"
    "a.com",
    "http://example\xe3\x80\x82"
    "com",
    "http://\xef\xbd\x85\xef\xbd\x98.com",
    "http://-\xc3\xbc.com",
    "http://\xc3\xbc\xc3\xbc--x.com",
    "http://\xd7\x90"
    "a",
    "http://exa\xef\xbc\x85mple.com",
    "http://xn--nxasmq6b.com",
    "http://XN--BCHER-KVA.de",
    "http://xn--a.com",
    "http://xn--.com",
    // IPv4: short forms, octal, hexadecimal, ranges, and names that end in a number.
    "http://127.1",
    "http://0x7f.1",
    "http://256.256.256.256",
    "http://1.2.3.4.5",
    "http://1.2.3.4.",
    "http://1.2.3.4..",
    "http://0177.0.0.1",
    "http://08.0.0.1",
    "http://0x",
    "http://4294967295",
    "http://4294967296",
    "http://1.16777215",
    "http://1.16777216",
    "http://0XFFFFFFFF",
    "http://example.1",
    "http://1.example",
    "http://1.2.3.09",
    "http://0x1g",
    "http://999999999999999999999",
    "http://1.2.3.256",
    "http://%31.2",
    // IPv6: compression, embedded IPv4, malformed forms.
    "http://[::1]:8090",
    "http://[0:0:0:0:0:0:0:1]",
    "http://[1:0:0:2:0:0:0:3]",
    "http://[::ffff:192.168.0.1]",
    "http://[::1.2.3.4]",
    "http://[::1.2.3]",
    "http://[::1.2.3.256]",
    "http://[::01.2.3.4]",
    "http://[1::2::3]",
    "http://[1:2:3:4:5:6:7:8:9]",
    "http://[1:2:3:4:5:6:7]",
    "http://[::1",
    "http://::1]",
    "http://[::1]x",
    "http://[g::1]",
    "http://[12345::]",
    "http://[:1]",
    "http://[1:]",
    "http://[ABCD::EF]",
    "http://[1:2:3:4:5:6:7::]",
    "http://[::1%25eth0]",
    "http://[]",
    "http://[1:2:3:4:5:6:1.2.3.4]",
    // Ports.
    "http://example.com:65535",
    "http://example.com:65536",
    "http://example.com:0",
    "http://example.com:",
    "http://example.com:80",
    "https://example.com:443",
    "https://example.com:80",
    "http://host:80a",
    "http://host:-1",
    "http://host: 80",
    "http://host:00000000000000000080",
    "http://host:99999999999999999999",
    "https://:80",
    "http://:",
    "http://host:8\t0",
    "http://host:80\\path",
    // Paths, queries and fragments never fail a special URL.
    "https://host/path?q#f",
    "http://host?x",
    "http://host#frag",
    "http://host/%zz path",
    "http://h/a b?c d#e f",
};

// Node prints, for each input, whether it parses and its scheme, host name and port.
constexpr const char* node_script = R"(
const inputs = JSON.parse(require('fs').readFileSync(0, 'utf8'));
process.stdout.write(JSON.stringify(inputs.map((input) => {
  try {
    const url = new URL(input);
    return {ok: true, scheme: url.protocol.slice(0, -1), host: url.hostname, port: url.port};
  } catch {
    return {ok: false};
  }
})));
)";

// Runs node once with `stdin_text` on its standard input and returns its standard output.
std::string run_node(const std::string& stdin_text) {
  std::array<int, 2> to_node{};
  std::array<int, 2> from_node{};
  if (pipe(to_node.data()) != 0 || pipe(from_node.data()) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, to_node[0], 0);
  posix_spawn_file_actions_adddup2(&actions, from_node[1], 1);
  for (const int fd : {to_node[0], to_node[1], from_node[0], from_node[1]})
    posix_spawn_file_actions_addclose(&actions, fd);
  std::array<char*, 5> argv{const_cast<char*>("node"), const_cast<char*>("--input-type=commonjs"),
                            const_cast<char*>("-e"), const_cast<char*>(node_script), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "node", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(to_node[0]);
  close(from_node[1]);
  // Node reads all of its input before it writes, so writing first cannot deadlock.
  for (std::size_t written = 0; spawned == 0 && written < stdin_text.size();) {
    const auto n = write(to_node[1], stdin_text.data() + written, stdin_text.size() - written);
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  close(to_node[1]);
  std::string out;
  std::array<char, 4096> buffer{};
  for (ssize_t n; (n = read(from_node[0], buffer.data(), buffer.size())) > 0;)
    out.append(buffer.data(), static_cast<std::size_t>(n));
  close(from_node[0]);
  if (spawned == 0) waitpid(pid, nullptr, 0);
  return out;
}

TEST(ParseUrl, AgreesWithNodeOnAcceptanceSchemeHostAndPort) {
  const auto answers = nlohmann::json::parse(run_node(nlohmann::json(inputs).dump()), nullptr, false);
  ASSERT_TRUE(answers.is_array() && answers.size() == inputs.size()) << "node did not answer; is it on PATH?";
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(nlohmann::json(inputs[i]).dump());
    const auto& expected = answers[i];
    const auto url = parse_url(inputs[i]);
    EXPECT_EQ(url.has_value(), expected["ok"].get<bool>());
    if (!url || !expected["ok"].get<bool>()) continue;
    EXPECT_EQ(url->scheme, expected["scheme"].get<std::string>());
    EXPECT_EQ(url->host, expected["host"].get<std::string>());
    EXPECT_EQ(url->port ? std::to_string(*url->port) : "", expected["port"].get<std::string>());
  }
}

}  // namespace
}  // namespace wrenfield
