// Molvex: netmail tracker and router for FidoNet-technology networks.
#include "support/jamnntpd.h"

#include "support/peers.h"

std::string AskJamnntpd(const TempDir& d, const std::string& area, const std::string& commands,
                        RunResult* client) {
  d.Write("groups", "TEST.AREA A 2:450/1 " + area + "\n");
  d.Write("allow", "127.0.0.1 A -\n");
  d.Write("users", "");
  d.Write("xlat", "defaultread LATIN-1\nread LATIN-1 iso-8859-1\n"
                  "defaultpost iso-8859-1\npost iso-8859-1 LATIN-1\n");
  d.Write("commands", commands);
  d.Write("transcript", "");
  // A bash /dev/tcp client on one of a few ports; the server stops by
  // itself after at most 30 seconds. A port something already answers on
  // is passed over, and the greeting counts only while our server still
  // runs: another suite's server must never answer for ours.
  d.Write("client.sh",
          "for i in 0 1 2 3 4 5 6 7; do\n"
          "  port=$((20000 + ($$ * 7 + i * 997) % 40000))\n"
          "  if (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; then continue; fi\n"
          "  timeout 30 '" + Peer("jamnntpd") + "' -p $port -g groups -a allow -u users -x xlat "
          "-l log -noecholog >/dev/null 2>&1 &\n"
          "  server=$!\n"
          "  for try in $(seq 50); do\n"
          "    kill -0 $server 2>/dev/null || break  # the port was taken\n"
          "    if exec 3<>/dev/tcp/127.0.0.1/$port; then\n"
          "      if IFS= read -r -t 5 greeting <&3 && [ \"${greeting#200 Welcome to JamNNTPd}\" != \"$greeting\" ] && kill -0 $server 2>/dev/null; then\n"
          "        cat commands >&3\n"
          "        timeout 10 cat <&3 >transcript\n"
          "        kill $server 2>/dev/null\n"
          "        exit 0\n"
          "      fi\n"
          "      exec 3<&-\n"
          "    fi 2>/dev/null\n"
          "    sleep 0.1\n"
          "  done\n"
          "  kill $server 2>/dev/null\n"
          "done\n"
          "exit 1\n");
  *client = RunIn(d.path(), "/bin/bash", "client.sh");
  return d.Read("transcript");
}

std::string NntpArticle(const std::string& transcript, int number) {
  const std::string head = "220 " + std::to_string(number) + " ";
  size_t at = transcript.find(head);
  if (at == std::string::npos) return std::string();
  size_t end = transcript.find("\r\n.\r\n", at);
  return transcript.substr(at, end == std::string::npos ? std::string::npos : end - at);
}
