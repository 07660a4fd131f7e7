/*
 * Holds the whole usage text of lockvale-cli as a single constant string. The text describes the
 * commands, the add and edit fields, the common options, the exit codes and the JSON output
 * shapes. Several of its statements describe rules that the commands enforce, so a change of
 * behavior has to be matched here by hand. Examples are the CR LF line break in notes, line breaks
 * becoming spaces in single-line fields, the refusal of non-UTF-8 text, and --index counting in
 * the wallet's order.
 */
#include "CliHelp.h"

// A raw string literal: quotes and sequences such as "\n" and "\r\n" appear in the output as
// typed, not as escapes. The text starts right after R"( and ends with the line break before )".
// Each exit code number listed under "Exit codes" must match the kCliExit constant that the
// commands throw for that case. The JSON keys must also match, in the order the text promises.
const char* const kCliHelp = R"(lockvale-cli: Lockvale wallets from the command line

Usage: lockvale-cli COMMAND [OPTIONS]
       lockvale-cli --help | --version

Commands
  create WALLET                 make a new empty wallet; asks for its master password
                                twice (once with --password-stdin); refuses an empty
                                password, one that is not UTF-8 (also in passwd) and an
                                existing file
  info WALLET [--json]          without a password: entry count, document UUID, partner
                                UUID, deletion count, sort setting, categories
  ls WALLET [--category NAME] [--sort FIELD] [--desc] [--json]
                                titles and categories, in the wallet's order or sorted by
                                FIELD: title, url, user, category, password, modified,
                                accessed (--desc reverses); --category shows one category
  search WALLET TEXT [--json]   entries with TEXT in any of their nine text fields
                                (letters A-Z match either case)
  show WALLET TITLE [--index N] [--reveal] [--json]
                                every field of an entry; user name and password with their
                                references to other entries resolved; the password only
                                with --reveal
  add WALLET --title T [FIELDS] adds an entry with a new identity
  edit WALLET TITLE [--index N] [--title T] [FIELDS]
                                changes fields of an entry; a new title also renames the
                                references [:TITLE:] in other entries
  rm WALLET TITLE [--index N]   deletes an entry (the deletion reaches synchronized copies)
  passwd WALLET                 changes the master password: asks the old one, then the new
                                one twice (with --password-stdin: old and new, one line each)
  generate [--type 1|2|3] [--template T] [--count N]
                                N passwords (default 1): type 1 from a template, 2
                                pronounceable, 3 random. Without options: the generator
                                type and template of the Lockvale settings
  export-text WALLET OUT [--category NAME] [--overwrite]
                                writes the entries as tab-separated text (UTF-16 with byte
                                order mark, CR LF): title, web address, user name, password,
                                notes, category, browser, user-name label, password label.
                                Every secret is in clear text: asks for the master password
                                again (with --password-stdin: reads it twice, one line
                                each; a missing second line exports nothing), and refuses
                                a wallet with an empty master password. OUT is made private
                                to its owner (mode 0600), also when --overwrite replaces a
                                file; only a regular file is ever replaced
  export-html WALLET OUT [--files [--per-file N] | --data-address | --link-page]
              [--per-index N] [--timeout S] [--serif] [--font-size 0-3] [--overwrite]
                                writes the wallet as a web page that shows its entries only
                                after the master password is typed into it (the entries are
                                encrypted with the wallet's key; the page loads nothing from
                                elsewhere). One page by default, with an index by title and
                                one per category (--per-index N entries each). --files: pages
                                of N entries (--per-file) by title and by category, with an
                                index.html, in a folder named after OUT without extension.
                                --data-address: the page as one data: address; --link-page:
                                a page that frames it. The page hides the entries again
                                after S seconds without activity (default 120). Asks for the
                                master password again (as export-text) and refuses an empty
                                one; files are private to their owner, and existing ones are
                                replaced only with --overwrite
  import-text WALLET IN --format tsv|csv --map LIST
                                adds one entry per row of IN (at most 1048576 bytes; UTF-16
                                with mark, UTF-8 with mark, else Windows-1252). LIST gives
                                each column's field: 1 title, 2 category, 3 browser, 4 web
                                address, 5 user name, 6 user-name label, 7 password,
                                8 password label, 9 notes (columns gathered), 0 or - none.
                                An export reads back with: --format tsv --map 1,4,5,7,9,2,3,6,8
                                A row wider than LIST, or notes over 32767 bytes, fail the
                                whole import: nothing is added
  import-csv WALLET IN [--format auto|chromium|firefox|keepassxc|bitwarden|generic]
             [--map LIST] [--dry-run]
                                adds the logins of a CSV export of a browser or another
                                password manager (RFC 4180, UTF-8 with or without mark, at
                                most 16777216 bytes and 50000 rows). The first line is the
                                header; auto (the default) knows the exports of Chromium,
                                Chrome and Edge, Firefox, KeePassXC and Bitwarden by it.
                                generic: --map KEY=COLUMN,... with the keys title, user,
                                password, url, notes (may repeat), category, modified and a
                                column by number (1 for the first) or by header name, e.g.
                                --map title=Site,user=2,password=3,url=4,notes=5,category=1
                                The title is the name, else the web address's host; TOTP
                                secrets, custom fields, HTTP realms and unknown columns are
                                added to the notes as "label: value" lines; the category is
                                the group (without the root group) or folder. Bitwarden
                                secure notes become entries with notes only; cards and
                                identities are skipped. Rows equal to an entry of the wallet
                                or to an earlier row are skipped; a row with another number
                                of fields than the header, or notes over 32767 bytes, is
                                refused (exit code 4; the other rows are added). Prints the
                                counts and each skipped or refused row with its line. A
                                file that is not CSV, not UTF-8, too large, or whose header
                                is unknown without --map changes nothing (exit code 4).
                                --dry-run reports without changing the wallet
  export-csv WALLET OUT [--format keepassxc|bitwarden] [--keep-references]
             [--category NAME] [--overwrite]
                                writes the entries as CSV for KeePassXC (its export's
                                columns, which Bitwarden imports too; the default) or for
                                Bitwarden: UTF-8, every field quoted, CR LF. Categories
                                become groups ("Root/CATEGORY") or folders; the browser and
                                the labels go to the notes (keepassxc) or custom fields
                                (bitwarden) as "Browser: ...", "User-name label: ...",
                                "Password label: ..." lines, which import-csv reads back.
                                References [:TITLE:] are resolved unless --keep-references.
                                Asks for the master password again and writes OUT private
                                to its owner, as export-text
  merge FIRST SECOND [--mode merge|first-takes-second|second-takes-first]
                                merges two wallets that share their master password (asked
                                once) and writes both files, only when the merge succeeded:
                                merge keeps the entries of both that no deletion names;
                                first-takes-second makes FIRST hold SECOND's entries and
                                deletions; second-takes-first the reverse
  sync [WALLET...] [--url URL [--user NAME] | --source N | --dropbox [--dropbox-folder F]]
       [--folder DIR] [--save-password] [--break-lock] [--make-master] [--replace-remote NAME]
       [--timeout SECONDS]
                                synchronizes the wallets with a WebDAV server: the wallets
                                on the server's folder "Lockvale/" (made by the first run)
                                are merged with the local wallets of the same file names and
                                written back to both sides; a wallet found only on the server
                                is written into DIR (default: beside the first WALLET), under
                                a free name. The server is one stored in Lockvale's settings
                                (--source N, default the first) or the one at URL (stored for
                                later runs once a run succeeded). Asks each WALLET's master
                                password, then the server's password unless it is stored;
                                --save-password keeps it in Lockvale's protected storage.
                                --break-lock removes the lock another computer left on the
                                server (exit code 6 tells of it). --make-master puts this
                                computer's wallets on the server as they are (no merge, no
                                deletion history) and keeps the server's master file until
                                Enter is pressed (the next line of standard input with
                                --password-stdin): meanwhile every other computer that
                                synchronizes takes the server's wallets in place of its own.
                                A copy on the server that is damaged, or has another master
                                password, is not merged: its wallet fails (exit code 3 or 2)
                                and nothing is written for it, the others go on. The copy
                                is decrypted with the wallet's master password before it is
                                merged. --replace-remote NAME replaces the server's copy of
                                the wallet NAME (a WALLET's file name) with this computer's
                                wallet as it is, without merging, in this run only.
                                A server that does not answer for SECONDS (default 30, at
                                most 20 to connect) ends the run (exit code 5).
                                --dropbox synchronizes with a Dropbox account instead (in
                                its folder F, default the top): the first run prints the
                                address where the user allows Lockvale to use the account
                                and goes on when Enter is pressed (the next line of
                                standard input with --password-stdin).
                                Prints the run's log
FIELDS of add and edit
  --url U  --username U  --category C  --browser B  --notes N
  --username-label L  --password-label L
  --password P       the entry's password ("-": ask for it, or read the next line of
                     standard input with --password-stdin). A password on the command line
                     is visible to other users of this computer while the command runs
  --generate         a password from the generator settings (edit keeps the old password
                     in the notes, on a line of its own after CR LF, when the settings say
                     so)
  Every text, and a password read for --password -, must be valid UTF-8: other bytes are
  refused (exit code 1) and nothing is stored. Line breaks in fields other than the notes become
  spaces.

Options
  --password-stdin   read each password from standard input, one line per question,
                     instead of asking on the terminal without echo
  --                 ends the options: every argument after it is an operand, so a title
                     or file name may begin with "-": lockvale-cli show WALLET -- -old-
                     (options go before "--")
  --force            change a wallet even though its lock folder (.NAME beside it) says it
                     is open in Lockvale; the lock is left to its owner
  --index N          pick the Nth of the entries that share a title (in the wallet's order)
  --json             machine-readable output (below)
  -h, --help         this text
  --version          the tool's name and version ("lockvale-cli 1.2.3"), alone on the
                     command line

A wallet whose entries cannot all be read is shown with a warning (exit code 3) and is
never written back. Changes are saved by writing a new file beside the wallet and renaming it
over the old one. Wallets and import files must be regular files: a named pipe, a device or a
folder is refused at once (exit code 4).

Exit codes
  0  success
  1  usage: bad options, text that is not UTF-8, unknown title, title shared without
     --index
  2  wrong, empty, mismatched or cancelled password, a new master password that is not
     UTF-8; clear-text export refused
  3  not a wallet, or a damaged wallet
  4  file or system error: missing, unreadable or unwritable file, not a regular file,
     wallet locked, file exists, bad import file (too large, row wider than --map, notes
     too long; for import-csv also not CSV, not UTF-8, unknown header, refused rows)
  5  sync: the server cannot be reached, refused a request, or an upload failed
  6  sync: another computer holds the server's lock (its error 44), or is being made the
     master of the source (error 56)
Messages go to standard error and name the file concerned.

JSON output (one object and a line feed; keys always present, in this order)
  info    {"entries":N,"document_uuid":S,"partner_uuid":S,"deletions":N,
           "sort":{"field":S,"field_id":N,"descending":B},"categories":[S...],
           "read_errors":N}
  ls, search
          {"entries":[{"title":S,"category":S,"uuid":S,"index":N}...]}
          (index: the number that --index takes for this entry's title)
  show    {"title":S,"category":S,"url":S,"username":S,"password":S|null,"notes":S,
           "browser":S,"username_label":S,"password_label":S,"modified":T|null,
           "accessed":T|null,"uuid":S,"index":N}
          password is null without --reveal; T is a UTC time "2024-05-01T12:00:00Z",
          null when never set. Texts are given as stored: a line break is "\n", or
          "\r\n" as Lockvale writes it in notes.
Text output replaces control characters; --json gives values exactly, with control
characters escaped (malformed UTF-8, which no Lockvale program writes, becomes U+FFFD).
)";
