// The prompt files of the sample home: TORVALE.PRM with the prompts the door shows, in the base
// language directory (English) and in LANG\SPANISH\ (partly translated), and the chat door's own
// prompt file TVCHAT.PRM (prompts 32769 up) in the base directory only, so that a Spanish caller's
// chat prompts come from the base directory. Each file holds its regular prompts and then the RIP
// forms, which put hot-spot fields on the answer keys.
#include <cstring>
#include <map>
#include <string>

#include "door/prompts.h"
#include "platform/dosfs.h"
#include "tools/mkhome/mkhome.h"

namespace tv::mkhome {

namespace {

using Texts = std::map<int, std::string>;

// Both door files cover prompts 1 to 1500, whether or not a number has a text. A text added to the
// tables under a higher number would not be written, because PromptFile looks up only the numbers
// in its range.
constexpr int kDoorPrompts = 1500;
// Both ends are included, which makes 32922 - 32769 + 1 = 154 chat prompts. The numbers do not fit
// a signed 16-bit integer, so they are kept as int. A new text above 32922 needs kChatLast raised
// with it.
constexpr int kChatFirst = 32769, kChatLast = 32922;

// ^R fields: a RIP terminal's mouse field sends the hidden key and a carriage return.
std::string Key(char key, const std::string& label) { return std::string("\x12" "1") + key + label + "\x12"; }

// Serves twice: as the base table of the English file and as the fallback of the Spanish one. A
// change to a text here therefore also shows in the Spanish file wherever SpanishTexts has no
// entry for that number.
const Texts& DoorTexts() {
    // Built on the first call and kept until the program ends, so the reference and the pointers
    // taken from it stay valid. Gaps are allowed: 14 and 15 are not listed and become records with
    // an empty text. Prompts 8 to 11 are one question with different choices: 8 and 10 offer Stop,
    // 10 and 11 offer Previous. The @...@ codes are stored just as typed here.
    static const Texts t = {
        {1, "@0E@"},
        {2, "@1F@"},
        {3, "@07@"},
        {4, "@0F@[ @0F@]"},
        {5, "[Y/n]"},
        {6, "[y/N]"},
        {7, "@0C@Please answer with one of the keys shown.@07@"},
        {8, "@0E@More? (C)ontinue, (N)onstop, (S)top: @07@"},
        {9, "@0E@More? (C)ontinue, (N)onstop: @07@"},
        {10, "@0E@More? (C)ontinue, (N)onstop, (S)top, (P)revious: @07@"},
        {11, "@0E@More? (C)ontinue, (N)onstop, (P)revious: @07@"},
        {12, "@0C@Please enter a number in the range shown.@07@"},
        {13, "@0E@Press [Enter] to continue: @07@"},
        {16, "@0C@Sorry, no help is available on that topic.@07@"},
        {17, "@0E@You have @LEFT@ minutes left.@07@"},
        {18, "@0E@Please finish up, your time is nearly over.@07@"},
        {19, "@0C@You have one minute left!@07@"},
        {20, "@0C@Your time is up.  Thank you for calling @BBS@!@07@"},
        {39, "Waiting for a caller"},
        {40, "Not in use"},
        {41, "Down for maintenance"},
        {42, " calling from "},
        {1089, "Ymodem"},
        {1090, "Ymodem-G"},
        {1091, "Kermit"},
        {1092, "Xmodem-CRC"},
        {1093, "Xmodem-1K"},
        {1094, "ASCII"},
        {1095, "Xmodem"},
        {1096, "Zmodem"},
        {1097, "Sealink"},
        {1098, "None"},
        {1396, "@0B@You had @SUB1@ minutes left today.@07@"},
        {1397, "@0B@Thank you for calling @BBS@.  Goodbye!@07@"},
        {1437, "@0B@The sysop has ended the chat.@07@"},
    };
    return t;
}

// The RIP forms that differ from the regular ones.
const Texts& DoorRipTexts() {
    // Only the prompts with answer keys to click are listed; for the rest PromptFile repeats the
    // regular text. The choices must match those of the same number in DoorTexts. Key('C',
    // "(C)ontinue") gives ^R, 1, C, the label and a closing ^R. Prompt 13 has a 0 after the ^R and
    // no key letter. Its literal is split after \x12 because a hex escape takes in every hex digit
    // that follows, so \x120 would be read as one character too large for a char.
    static const Texts t = {
        {8, "@0E@More? " + Key('C', "(C)ontinue") + ", " + Key('N', "(N)onstop") + ", " + Key('S', "(S)top") + ": @07@"},
        {9, "@0E@More? " + Key('C', "(C)ontinue") + ", " + Key('N', "(N)onstop") + ": @07@"},
        {10, "@0E@More? " + Key('C', "(C)ontinue") + ", " + Key('N', "(N)onstop") + ", " + Key('S', "(S)top") + ", " +
                 Key('P', "(P)revious") + ": @07@"},
        {11, "@0E@More? " + Key('C', "(C)ontinue") + ", " + Key('N', "(N)onstop") + ", " + Key('P', "(P)revious") + ": @07@"},
        {13, "@0E@\x12" "0Press [Enter] to continue\x12: @07@"},
    };
    return t;
}

// Holds only what differs from English. Colour codes (1 to 4) and protocol names (1089 to 1097)
// are left out on purpose and come from DoorTexts through the fallback.
const Texts& SpanishTexts() {
    // Prompts 8 to 11 keep the key letters of the English ones, C, N, S and P, with Spanish words
    // chosen to fit them. Only the yes/no prompts 5 and 6 show another letter, S for yes. The
    // words are written without accents, so the texts stay plain ASCII.
    static const Texts t = {
        {5, "[S/n]"},
        {6, "[s/N]"},
        {7, "@0C@Por favor, conteste con una de las teclas indicadas.@07@"},
        {8, "@0E@Mas? (C)ontinuar, (N)o parar, (S)alir: @07@"},
        {9, "@0E@Mas? (C)ontinuar, (N)o parar: @07@"},
        {10, "@0E@Mas? (C)ontinuar, (N)o parar, (S)alir, (P)revia: @07@"},
        {11, "@0E@Mas? (C)ontinuar, (N)o parar, (P)revia: @07@"},
        {12, "@0C@Por favor, escriba un numero dentro del rango.@07@"},
        {13, "@0E@Pulse [Enter] para continuar: @07@"},
        {16, "@0C@Lo siento, no hay ayuda sobre ese tema.@07@"},
        {17, "@0E@Le quedan @LEFT@ minutos.@07@"},
        {18, "@0E@Por favor, termine; su tiempo casi se acaba.@07@"},
        {19, "@0C@Le queda un minuto!@07@"},
        {20, "@0C@Su tiempo se ha acabado.  Gracias por llamar a @BBS@!@07@"},
        {39, "Esperando una llamada"},
        {40, "Fuera de servicio"},
        {41, "En mantenimiento"},
        {42, " llamando desde "},
        {1098, "Ninguno"},
        {1396, "@0B@Le quedaban @SUB1@ minutos hoy.@07@"},
        {1397, "@0B@Gracias por llamar a @BBS@.  Adios!@07@"},
        {1437, "@0B@El sysop ha terminado el chat.@07@"},
    };
    return t;
}

// Numbers run from kChatFirst to kChatLast with gaps, such as 32773 and 32796 to 32798. There is
// no fallback for this table, so a gap ends up as an empty prompt in the file.
const Texts& ChatTexts() {
    // Some entries belong together and must be changed together. 32799 to 32801 are the heading,
    // the rule and the row of one table, with columns of 4, 25, 3, 25 and 13 characters; the row
    // lines up only if its values arrive padded to those widths. 32807 to 32809 and 32814 to 32816
    // are built the same way. 32839 and 32840 are two halves of one sentence. The outer spaces in
    // 32906, 32911 and 32912 keep the words apart from what is joined to them.
    static const Texts t = {
        {32769, "@0B@Welcome to tvCHAT, @FIRST@.@07@"},
        {32770, "@0F@"},
        {32771, "@0A@> @07@"},
        {32772, "@0D@* @07@"},
        {32774, "@0B@You are in @SUB1@ (@SUB2@).@07@"},
        {32775, "@0E@Type /? for help or /Q to leave the chat.@07@"},
        {32776, "@0C@Sorry, the main channel cannot be joined right now.@07@"},
        {32777, "@0C@Sorry, the chat channels cannot be opened right now.@07@"},
        {32778, "@0C@Sorry, the chat name file cannot be opened.@07@"},
        {32780, "@0C@Sorry, your chat name cannot be stored.@07@"},
        {32781, "@0B@  Waiting: @SUB1@ (node @SUB2@)@07@"},
        {32782, "@0A@@SUB1@ has joined the channel.@07@"},
        {32783, "@0A@@SUB1@ has left the channel.@07@"},
        {32784, "@0A@@SUB1@ has left the chat.@07@"},
        {32785, "@0E@@SUB1@ has left; this channel closes.@07@"},
        {32786, "@0B@@SUB1@: @07@"},
        {32787, "@0D@@SUB1@ (private): @07@"},
        {32788, "@0E@@SUB1@ changed the topic to: @SUB2@@07@"},
        {32789, "@0E@@SUB1@ invites you to join their channel.@07@"},
        {32790, "@0E@You have been removed from this moderated channel.@07@"},
        {32791, "@0E@@SUB1@ has withdrawn your invitation; back to the main channel.@07@"},
        {32792, "@0E@@SUB1@ has withdrawn your invitation.@07@"},
        {32793, "@0E@@SUB1@ asks to speak.@07@"},
        {32794, "@0E@You are no longer a guest of this channel.@07@"},
        {32795, "@0E@You are now a guest of this channel and may speak.@07@"},
        {32799, "@0F@Node Name                      Sex Where                     Marks@07@"},
        {32800, "@0F@---- ------------------------- --- ------------------------- -------------@07@"},
        {32801, "@SUB1@ @SUB2@  @SUB3@  @SUB4@ @SUB5@"},
        {32802, "@0B@You are alone here.@07@"},
        {32803, "@0B@(Nobody else is here to hear you.)@07@"},
        {32804, "@0B@@SUB1@ is here with you.@07@"},
        {32805, "@0B@Here with you: @07@"},
        {32806, "and @SUB1@."},
        {32807, "@0F@Channel                   Topic                          Type         Users@07@"},
        {32808, "@0F@------------------------- ------------------------------ ------------ -----@07@"},
        {32809, "@SUB1@ @SUB2@ @SUB3@ @SUB4@"},
        {32810, "@0C@There is no channel called @SUB1@.@07@"},
        {32811, "@0C@That area is private; you need an invitation.@07@"},
        {32812, "@0C@That channel is private; you need an invitation.@07@"},
        {32813, "@0E@You are in that channel already.@07@"},
        {32814, "@0F@Node Name                      Doing@07@"},
        {32815, "@0F@---- ------------------------- --------------------------------@07@"},
        {32816, "@SUB1@ @SUB2@ @SUB3@"},
        {32817, "@0C@Only the owner of this area can change its topic.@07@"},
        {32818, "@0A@The topic is now: @SUB1@@07@"},
        {32819, "@0C@The topic of the main channel cannot be changed.@07@"},
        {32820, "@0A@Message sent to @SUB1@.@07@"},
        {32821, "@0C@Your message to @SUB1@ could not be sent.@07@"},
        {32823, "@0C@Nobody called @SUB1@ is in chat.@07@"},
        {32824, "@0C@@SUB1@ matches more than one user; please type more of the name.@07@"},
        {32825, "@0A@@SUB1@ is now highlighted.@07@"},
        {32826, "@0A@@SUB1@ is no longer highlighted.@07@"},
        {32827, "@0C@@SUB1@ cannot be found right now.@07@"},
        {32828, "@0C@You cannot highlight yourself.@07@"},
        {32829, "@0A@You are now ignoring @SUB1@.@07@"},
        {32830, "@0A@You are no longer ignoring @SUB1@.@07@"},
        {32831, "@0C@You cannot ignore yourself.@07@"},
        {32832, "@0A@Everybody has been invited.@07@"},
        {32833, "@0A@Every invitation has been withdrawn.@07@"},
        {32834, "@0E@@SUB1@ is here already.@07@"},
        {32835, "@0A@@SUB1@ has been invited.@07@"},
        {32836, "@0A@@SUB1@'s invitation has been withdrawn.@07@"},
        {32837, "@0C@You cannot invite yourself.@07@"},
        {32838, "@0C@You can only invite users to your own area.@07@"},
        {32839, "@0C@You can only withdraw invitations to your own area,@07@"},
        {32840, "@0C@or as the moderator of a moderated channel.@07@"},
        {32841, "@0C@@SUB1@ is moderated: ask for the floor with /ASK.@07@"},
        {32842, "@0B@Users waiting to speak: @SUB1@@07@"},
        {32843, "@0E@The floor is taken from you.@07@"},
        {32844, "@0A@You have the floor.@07@"},
        {32846, "@0C@You may not moderate this channel.@07@"},
        {32847, "@0A@You now moderate @SUB1@.@07@"},
        {32848, "@0C@You are the moderator; you may always speak.@07@"},
        {32849, "@0C@Guests may always speak.@07@"},
        {32850, "@0A@Your request to speak has been passed to the moderator.@07@"},
        {32851, "@0C@You have asked already.@07@"},
        {32852, "@0A@@SUB1@ has the floor.@07@"},
        {32853, "@0B@Nobody is waiting to speak.@07@"},
        {32854, "@0C@Only the moderator of a moderated channel can do that.@07@"},
        {32855, "@0B@Next to speak: @SUB1@@07@"},
        {32856, "@0B@Nobody is waiting to speak.@07@"},
        {32857, "@0A@@SUB1@ is skipped.@07@"},
        {32858, "@0A@Actions are on.@07@"},
        {32859, "@0E@Actions are on already.@07@"},
        {32860, "@0A@Actions are off.@07@"},
        {32861, "@0E@Actions are off already.@07@"},
        {32862, "@0B@The action words are:@07@"},
        {32863, "@0C@Use /ACTION ON, OFF, LIST or HELP.@07@"},
        {32864, "@0B@You are @SUB1@ on node @SUB2@.@07@"},
        {32865, "@0C@The moderator cannot be a guest.@07@"},
        {32866, "@0C@@SUB1@ is not in this channel.@07@"},
        {32867, "@0A@@SUB1@'s guest status has been changed.@07@"},
        {32868, "@0C@@SUB1@'s guest status could not be changed.@07@"},
        {32873, "@0C@You cannot talk to yourself in private.@07@"},
        {32874, "@0C@@SUB1@ is in a personal chat already.@07@"},
        {32876, "@0B@You are now in personal chat.@07@"},
        {32877, "@0B@Type /END or press Ctrl+X to return to the group chat.@07@"},
        {32878, "@0B@Personal chat has ended.@07@"},
        {32879, "@0C@You cannot change this topic.@07@"},
        {32880, "@0C@Chat names cannot be changed here, @SUB1@.@07@"},
        {32881, "@0C@That is another user's name.@07@"},
        {32882, "@0C@That name is in use already.@07@"},
        {32883, "@0A@You are now known as @SUB1@.@07@"},
        {32884, "@0E@@SUB1@ is now known as @SUB2@.@07@"},
        {32885, "@0C@This channel is not moderated.@07@"},
        {32886, "@0C@The topic could not be changed.@07@"},
        {32887, "@0C@The channel cannot be read right now.@07@"},
        {32888, "@0E@@SUB1@ accepts your request for a personal chat.@07@"},
        {32889, "@0E@@SUB1@ asks you for a personal chat; type /RESPOND to accept.@07@"},
        {32890, "@0C@That line is not allowed here.@07@"},
        {32891, "@0C@You have not sent a private message yet.@07@"},
        {32892, "@0B@Leaving the chat...@07@"},
        {32893, "@0C@The sysop has logged you off.@07@"},
        {32894, "@0A@@SUB1@ on node @SUB2@ is being logged off.@07@"},
        {32895, "@0C@The sysop has locked you out.@07@"},
        {32896, "@0A@@SUB1@ on node @SUB2@ is being locked out.@07@"},
        {32897, "@0C@The sysop has moved you to the main channel.@07@"},
        {32898, "@0A@@SUB1@ on node @SUB2@ is being moved to the main channel.@07@"},
        {32899, "@0C@The sysop has ended your chat.@07@"},
        {32900, "@0A@The chat of @SUB1@ on node @SUB2@ is being ended.@07@"},
        {32901, "@0C@You may not page the sysop.@07@"},
        {32902, "Moderator"},
        {32903, "You may not speak in this channel."},
        {32904, "Too many users are waiting; please ask again later."},
        {32905, "You are next to speak."},
        {32906, "You are waiting to speak; your place in the queue is "},
        {32907, "Your request cannot be queued right now."},
        {32908, "@0E@Accept which request (1-@SUB1@)? @07@"},
        {32909, "@SUB1@. @SUB2@ "},
        {32910, "@0A@@SUB1@ has been asked for a personal chat.@07@"},
        {32911, " is now moderated by "},
        {32912, " is no longer moderated."},
        {32913, "@0C@That channel is full.@07@"},
        {32914, "@0A@You are now in @SUB1@.@07@"},
        {32915, "@0B@This channel is moderated by @SUB1@.@07@"},
        {32916, "@0E@You are in that area already.@07@"},
        {32917, "@0C@There is no user or command @SUB1@.@07@"},
        {32918, "@0C@The chat name @SUB1@ is in use.@07@"},
        {32919, "@0E@Please choose another chat name: @07@"},
        {32920, "@0C@Please give a name for @SUB1@.@07@"},
        {32921, "@0C@Please name the channel to join.@07@"},
        {32922, "@0E@Press [Enter] to return to the chat.@07@"},
    };
    return t;
}

// A prompt file of `count` prompts numbered from `first`: regular texts, then RIP forms (`rip`
// where given, else the regular text); texts missing from `base` come from `fallback`.
std::string PromptFile(int first, int count, const Texts& base, const Texts* fallback, const Texts* rip) {
    // The two halves grow side by side in one pass and are joined at the end, so both have exactly
    // `count` records in the same order.
    std::string regular, ripPart;
    // Finds the regular text of prompt n: first in base, then in fallback, else an empty string.
    auto text = [&](int n) -> std::string {
        // An entry in base wins even when its text is empty, so an empty string there would blank
        // a prompt rather than let the fallback through.
        if (auto it = base.find(n); it != base.end()) return it->second;
        // For the Spanish file, prompt 1089 is not in SpanishTexts, so it gets "Ymodem" from
        // DoorTexts, while prompt 5 has already returned "[S/n]" above.
        if (fallback)
            if (auto it = fallback->find(n); it != fallback->end()) return it->second;
        // An unknown number still gets a record. Skipping it would move every later prompt one
        // place forward, as a record holds no number that this code sets.
        return {};
    };
    for (int i = 0; i < count; ++i) {
        // Record i holds prompt first + i: in the chat file, record 0 is prompt 32769 and record
        // 153 is prompt 32922.
        const int n = first + i;
        // A new record for each prompt, so nothing of a longer text before it can stay behind in
        // the bytes written out.
        door::PromptRec rec{};
        rec.Text = text(n);
        // Copies the record's bytes as they lie in memory, which makes the layout of PromptRec the
        // file format. A change to its size or fields changes the place of every prompt. This copy
        // must be taken before the RIP text replaces the regular one in the same record.
        regular.append(reinterpret_cast<const char*>(&rec), sizeof rec);
        // Without a RIP table, or without an entry for n, rec still holds the regular text, and
        // that is what goes into the RIP half. The RIP table is looked up by number alone,
        // whichever table the regular text came from.
        if (rip)
            if (auto it = rip->find(n); it != rip->end()) rec.Text = it->second;
        // Runs for every prompt, not only for those with a RIP form, because the second half needs
        // a record at each place.
        ripPart.append(reinterpret_cast<const char*>(&rec), sizeof rec);
    }
    // Prompt n is record n - first, and its RIP form is record count + n - first. In a door file
    // prompt 8 is record 7 and its RIP form record 1507, out of 3000 records; the chat file has
    // 308.
    return regular + ripPart;
}

}  // namespace

// Builds the three files in memory first and then writes them, stopping at the first error. Files
// written before a failure are left in place.
int LayPromptFiles(const Home& h, std::ostream& log) {
    const std::string english = PromptFile(1, kDoorPrompts, DoorTexts(), nullptr, &DoorRipTexts());
    // Passes no RIP table, so the RIP half repeats the Spanish regular texts. Giving it
    // DoorRipTexts would put the English questions 8 to 11 and 13 in front of Spanish RIP callers.
    const std::string spanish = PromptFile(1, kDoorPrompts, SpanishTexts(), &DoorTexts(), nullptr);
    // The + 1 counts the last prompt too; without it 32922 would be missing and the RIP half would
    // start one record early.
    const std::string chat = PromptFile(kChatFirst, kChatLast - kChatFirst + 1, ChatTexts(), nullptr, nullptr);
    if (uint16_t e = WriteHomeFile(h.Dos("LANG\\TORVALE.PRM"), english, log)) return e;
    if (uint16_t e = WriteHomeFile(h.Dos("LANG\\SPANISH\\TORVALE.PRM"), spanish, log)) return e;
    // The result of the last write is the result of the step: 0 lets LayOut go on, a DOS error
    // stops it.
    return WriteHomeFile(h.Dos("LANG\\TVCHAT.PRM"), chat, log);
}

}  // namespace tv::mkhome
