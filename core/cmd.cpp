// Command buffer, commands and aliases (placeholder: replaced by the real executor).
#include "core/cmd.h"

sizebuf command_buffer = {};
CommandRecord* command_list = nullptr;
AliasRecord* alias_list = nullptr;
char cmd_raw_line[2000];
int cmd_origin = 1;

void Cbuf_Setup() {}
void Cbuf_AddText(const char*) {}
void Cbuf_PrependText(const char*) {}
void Cbuf_Run() {}
void Cmd_RegisterBaseCommands() {}
void Cmd_AddCommand(const char*, CommandHandler) {}
int Cmd_IsCommand(const char*) { return 0; }
int Cmd_ArgCount() { return 0; }
const char* Cmd_Arg(unsigned) { return ""; }
const char* Cmd_ArgsText() { return nullptr; }
void Cmd_SplitLine(const char*) {}
void Cmd_ExecuteLine(const char*, int) {}
void Cmd_SendToServer() {}
const char* Cmd_FirstCompletion(const char*) { return nullptr; }
const char* Cmd_FirstAliasCompletion(const char*) { return nullptr; }
int Cmd_CountCompletions(const char*) { return 0; }
int Cmd_CountAliasCompletions(const char*) { return 0; }
void Cmd_ListCompletions(const char*) {}
void Cmd_ListAliasCompletions(const char*) {}
char* Z_StrDup(const char*) { return nullptr; }
