// Molvex: netmail tracker and router for FidoNet-technology networks.
// The statements that set program-wide values: one table of keyword,
// argument form, handler, target and messages, and the handlers of the
// statements whose arguments the parser reads itself. A handler tests
// everything before it stores, so a refused statement leaves no trace.
#ifndef MOLVEX_CONFIG_SETTING_STATEMENTS_H_
#define MOLVEX_CONFIG_SETTING_STATEMENTS_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "bases/bad_message.h"
#include "config/settings.h"
#include "config/statement_target.h"
#include "core/ftn_address.h"
#include "core/status.h"

/// How a setting statement's argument is written.
enum class SettingForm {
  kNone,          // a flag statement
  kString,        // a quoted string
  kNumber,        // an unsigned number
  kSignedNumber,  // a number with an optional "+" or "-" before it
};

/// The argument as the parser read it.
struct SettingValue {
  std::string text;
  int32_t number = 0;
};

/// One statement that sets a program-wide value: its keyword, the form of
/// its argument, its handler, and what the generic handlers need (target,
/// limits, messages). A handler tests everything before it stores, so a
/// refused statement leaves no trace; the error holds the message the
/// configuration reports.
struct SettingStatement {
  int token;
  SettingForm form;
  Status (*handler)(const SettingStatement& statement, const SettingValue& value,
                    const StatementTarget& target);
  int Settings::*flag = nullptr;  // flag statements: the flag and the value set
  int flagValue = 1;
  std::string Settings::*text = nullptr;  // text statements: the target
  size_t maxLength = 0;           // 0: no limit
  const char* repeated = nullptr;  // "... already set." / "... already defined."
  const char* missing = nullptr;   // "Missed parameter: ..."
  const char* tooLong = nullptr;
};

/// The setting statement of a keyword token; null for other keywords.
const SettingStatement* FindSettingStatement(int token);

// Statements whose arguments the parser reads itself.

/// `Address:`: our main address.
Status HandleAddress(const FtnAddress& address, const StatementTarget& t);
/// `Aka:`: one of our addresses and the remote addresses it serves.
Status HandleAka(const FtnAddress& aka, const FtnAddress& mask, const StatementTarget& t);
/// `Semaphore:` seconds file.
Status HandleSemaphore(const char* name, int32_t seconds, const StatementTarget& t);
/// `Nodelist:` name [zone]; zone -3 when not given.
Status HandleNodelist(const char* name, int zone, const StatementTarget& t);
/// `CheckPoints:` 0 Never, 1 Hard, 2 Soft.
Status HandleCheckPoints(int mode, const StatementTarget& t);
/// `FileBoxType:` Long, Tmlong or Tmshort.
Status HandleFileBoxType(FileBoxStyle kind, const StatementTarget& t);
/// `KillRoutedMessage:` Always, Never or Flag.
Status HandleKillRoutedMessage(KillRouted mode, const StatementTarget& t);
/// `Password:` address password (the parser has refused one longer than 8
/// characters already).
Status HandlePassword(const FtnAddress& address, const std::string& password,
                      const StatementTarget& t);
/// `BadMessages:`; `baseName` is null unless the treatment is kBadMove.
Status HandleBadMessages(BadMailTreatment treatment, const char* baseName,
                         const StatementTarget& t);
/// `BadPackets:`; `dir` is null unless the treatment is kBadMove.
Status HandleBadPackets(BadMailTreatment treatment, const char* dir,
                        const StatementTarget& t);

#endif  // MOLVEX_CONFIG_SETTING_STATEMENTS_H_
