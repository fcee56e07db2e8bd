#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a type name is defined twice at namespace scope.
#
# Production code (every C++ source outside tests/, bench/ and fuzz/): a class,
# struct, union, enum or alias (`using X =`, `typedef`) defined at namespace
# scope has one definition in the whole tree, whatever namespace holds it, so
# that every reader finds one meaning for a name. Types inside an anonymous
# namespace, a class or a function body are private to their file and not
# counted; forward declarations and template specialisations are not
# definitions.
#
# Test code (tests/, bench/, fuzz/): each test program is its own executable and
# keeps its helpers to itself, so the same helper name in two test programs is
# fine. A test type outside an anonymous namespace must not take the fully
# qualified name of a production type, which would be a second definition of
# it once the test links the library.
#
# Private helpers: a function private to its file (in an anonymous namespace or
# static) has a name no other file of the same library or test program uses.
# Their sources are compiled many files to a unit, where two such helpers
# become overloads of each other and a call can silently take the other file's.
set -euo pipefail
cd "$(dirname "$0")/../.."
script=$(
    cat <<'PY'
import re, sys, os, collections, hashlib, pickle
TOK = re.compile(r'''
 (?P<ws>\s+)
|(?P<lc>//[^\n]*)
|(?P<bc>/\*.*?\*/)
|(?P<raw>R"(?P<d>[^(\s]*)\(.*?\)(?P=d)")
|(?P<str>"(?:\\.|[^"\\\n])*")
|(?P<chr>'(?:\\.|[^'\\\n])*')
|(?P<pp>^[ \t]*\#(?:\\\n|[^\n])*)
|(?P<id>[A-Za-z_]\w*)
|(?P<num>\d[\w.']*)
|(?P<p>::|\[\[|\]\]|.)
''', re.S | re.M | re.X)
def tokens(text):
    # Lines are counted from the last token on, not from the start of the
    # file, so a long file costs its length once.
    line, at = 1, 0
    for m in TOK.finditer(text):
        k = m.lastgroup
        if k in ('ws','lc','bc','pp'): continue
        if k in ('raw',): k='str'
        line += text.count('\n', at, m.start()); at = m.start()
        yield k, m.group(), line
_tokens = {}
def file_tokens(path):
    """Each file is read and split once for both passes."""
    if path not in _tokens:
        _tokens[path] = list(tokens(open(path, encoding='utf-8', errors='replace').read()))
    return _tokens[path]
def scope_step(toks, i, stack, pending):
    """Follows braces, statement ends and namespaces: the next index and what
    the next '{' opens when toks[i] is one of them, else None."""
    k, v, _ = toks[i]; n = len(toks)
    if v == '{':
        stack.append(pending or 'block'); return i + 1, None
    if v == '}':
        if stack: stack.pop()
        return i + 1, None
    if v == ';':
        return i + 1, None
    if v == 'namespace' and k == 'id':
        j = i + 1; names = []
        while j < n and toks[j][1] not in ('{', ';', '='):
            if toks[j][0] == 'id' and toks[j][1] != 'inline': names.append(toks[j][1])
            j += 1
        if j < n and toks[j][1] == '{':
            return j, ('ns:' + '::'.join(names) if names else 'anon')
        return j, pending
    return None
def scan(path):
    toks = file_tokens(path)
    out = []
    stack = []  # entries: 'ns:<name>', 'anon', 'extern', 'type', 'block'
    i = 0; n = len(toks)
    def at_ns():
        return all(s.startswith('ns:') or s == 'extern' for s in stack)
    def nsname():
        return '::'.join(s[3:] for s in stack if s.startswith('ns:'))
    pending = None  # what the next '{' opens
    while i < n:
        k, v, ln = toks[i]
        moved = scope_step(toks, i, stack, pending)
        if moved:
            i, pending = moved; continue
        if v == 'extern' and i + 1 < n and toks[i+1][0] == 'str' and i + 2 < n and toks[i+2][1] == '{':
            pending = 'extern'; i += 2; continue
        if k == 'id' and v in ('class', 'struct', 'union', 'enum'):
            prev = toks[i-1][1] if i else ''
            # skip elaborated specifiers inside template params, friend decls
            j = i + 1
            if v == 'enum' and j < n and toks[j][1] in ('class', 'struct'): j += 1
            # attributes / alignas
            while j < n and toks[j][1] in ('[[', 'alignas'):
                if toks[j][1] == '[[':
                    while j < n and toks[j][1] != ']]': j += 1
                    j += 1
                else:
                    depth = 0; j += 1
                    while j < n:
                        if toks[j][1] == '(': depth += 1
                        elif toks[j][1] == ')':
                            depth -= 1
                            if depth == 0: j += 1; break
                        j += 1
            if j < n and toks[j][0] == 'id':
                name = toks[j][1]; jj = j + 1
                # qualified definitions (struct A::B {) are out-of-line nested
                qualified = jj < n and toks[jj][1] == '::'
                while jj < n and toks[jj][1] in ('final',): jj += 1
                nxt = toks[jj][1] if jj < n else ''
                is_def = nxt in ('{', ':') and not qualified and prev not in ('friend',)
                if nxt == ':':
                    # confirm a '{' comes before ';'
                    t = jj
                    while t < n and toks[t][1] not in ('{', ';'): t += 1
                    is_def = is_def and t < n and toks[t][1] == '{'
                    if is_def:
                        if at_ns(): out.append((name, v, nsname(), ln))
                        pending = 'type'; i = t; continue
                if is_def:
                    if at_ns(): out.append((name, v, nsname(), ln))
                    pending = 'type'; i = jj; continue
                i = j + 1; continue
            elif j < n and toks[j][1] == '{':
                pending = 'type'; i = j; continue
            i = j; continue
        if v == 'using' and k == 'id' and at_ns():
            if i + 2 < n and toks[i+1][0] == 'id' and toks[i+2][1] == '=' and toks[i+1][1] != 'namespace':
                out.append((toks[i+1][1], 'using', nsname(), ln))
            i += 1; continue
        if v == 'typedef' and k == 'id' and at_ns():
            j = i + 1; depth = 0; last = None
            while j < n and not (toks[j][1] == ';' and depth == 0):
                if toks[j][1] in ('(', '{', '['): depth += 1
                elif toks[j][1] in (')', '}', ']'): depth -= 1
                if toks[j][0] == 'id' and depth <= 1: last = toks[j][1]
                j += 1
            body = [t[1] for t in toks[i+1:j]]
            # `typedef struct X X;` (a C handle) names the struct itself.
            self_name = len(body) == 3 and body[0] in ('struct', 'union', 'enum') and body[1] == body[2]
            if last and not self_name and '{' not in [t[1] for t in toks[i:j]]:
                out.append((last, 'typedef', nsname(), ln))
            i += 1; continue
        i += 1
    return out
KEYWORDS = {'if', 'while', 'for', 'switch', 'return', 'sizeof', 'decltype', 'alignof', 'static_assert',
            'catch', 'noexcept', 'operator', 'new', 'delete'}
def helpers(path):
    """Functions defined in an anonymous namespace or static at namespace scope."""
    toks = file_tokens(path)
    stack = []; pending = None; out = []; n = len(toks); i = 0
    while i < n:
        k, v, ln = toks[i]
        moved = scope_step(toks, i, stack, pending)
        if moved:
            i, pending = moved; continue
        if k == 'id' and v in ('class', 'struct', 'union', 'enum'):
            j = i + 1
            while j < n and toks[j][1] not in ('{', ';', '('): j += 1
            if j < n and toks[j][1] == '{':
                pending = 'type'; i = j; continue
            i = j; continue
        at_ns = all(s.startswith('ns:') or s == 'anon' for s in stack)
        if (at_ns and k == 'id' and v not in KEYWORDS and i + 1 < n and toks[i+1][1] == '(' and i
                and (toks[i-1][0] == 'id' or toks[i-1][1] in ('>', '&', '*')) and toks[i-1][1] not in KEYWORDS):
            j = i + 1; depth = 0
            while j < n:
                if toks[j][1] == '(': depth += 1
                elif toks[j][1] == ')':
                    depth -= 1
                    if depth == 0: break
                j += 1
            t = j + 1
            while t < n and toks[t][1] not in ('{', ';', '=', ')', '(', ','): t += 1
            if t < n and toks[t][1] == '{':
                static = any(toks[x][1] == 'static' for x in range(max(0, i - 6), i))
                if 'anon' in stack or static:
                    out.append((v, ln))
                pending = 'block'; i = t; continue
        i += 1
    return out
LIBRARY_FOLDERS = {'app', 'core', 'database', 'library', 'naming', 'servers', 'views', 'media', 'subtitles',
                   'pipelines', 'jobs', 'security', 'support'}
def unit_group(path):
    """The library or test program a source is compiled into (None: not grouped)."""
    parts = path.split('/')
    if parts[0] in LIBRARY_FOLDERS and len(parts) > 1 and parts[-1] != 'main.cpp':
        return parts[0] + (' screens' if '/ui/' in path else ' services')
    if parts[0] != 'tests' or len(parts) < 3 or parts[1] == 'support':
        return None
    if len(parts) > 3 and os.path.exists('/'.join(parts[:3]) + '/CMakeLists.txt'):
        return '/'.join(parts[:3])
    return '/'.join(parts[:2])
def load_cache():
    """What earlier runs found in each file, by its content, when a cache
    folder is given (the self-test runs this check over one tree three times)."""
    folder = os.environ.get('PEL_CHECK_CACHE')
    if not folder:
        return None, {}
    me = hashlib.sha1(open(sys.argv[1], 'rb').read()).hexdigest() if len(sys.argv) > 1 else 'inline'
    path = os.path.join(folder, f'unique-types-{me}.pickle')
    try:
        with open(path, 'rb') as f:
            return path, pickle.load(f)
    except (OSError, EOFError, pickle.UnpicklingError):
        return path, {}
if __name__ == '__main__':
    cache_path, cache = load_cache()
    prod = collections.defaultdict(list)
    tests = []
    private = collections.defaultdict(lambda: collections.defaultdict(list))
    for path in sorted(p for p in sys.stdin.read().split('\0') if p):
        is_test = path.split('/', 1)[0] in ('tests', 'bench', 'fuzz')
        program = unit_group(path) if path.endswith('.cpp') else None
        key = None
        if cache_path:
            key = hashlib.sha1(open(path, 'rb').read()).hexdigest()
        if key in cache:
            found, own = cache[key]
        else:
            own = helpers(path) if path.endswith('.cpp') else []
            found = scan(path)
            _tokens.pop(path, None)
            if key:
                cache[key] = (found, own)
        if program:
            for name, line in own:
                private[program][name].append(f'{path}:{line}')
        for name, kind, ns, line in found:
            where = f'{path}:{line}'
            qualified = f'{ns}::{name}' if ns else name
            if is_test:
                tests.append((qualified, kind, where))
            else:
                prod[name].append((qualified, kind, where))
    if cache_path:
        os.makedirs(os.path.dirname(cache_path), exist_ok=True)
        with open(cache_path + '.new', 'wb') as f:
            pickle.dump(cache, f)
        os.replace(cache_path + '.new', cache_path)
    failed = False
    for name in sorted(prod):
        if len(prod[name]) > 1:
            failed = True
            print(f'unique-types: {name} is defined {len(prod[name])} times:')
            for qualified, kind, where in prod[name]:
                print(f'  {where}: {kind} {qualified}')
    prod_qualified = {q: where for defs in prod.values() for q, _, where in defs}
    for qualified, kind, where in tests:
        if qualified in prod_qualified:
            failed = True
            print(f'unique-types: {where}: test {kind} {qualified} redefines {prod_qualified[qualified]}')
    types_failed = failed
    clashes = 0
    for program in sorted(private):
        for name, where in sorted(private[program].items()):
            if len({w.rsplit(':', 1)[0] for w in where}) > 1:
                failed = True; clashes += 1
                print(f'unique-types: the helper {name} is defined in several files of {program}: ' + ', '.join(where))
    if clashes:
        print('unique-types: give each file\'s private helper a name of its own in its library or test program, '
              'or share one in a header')
    if types_failed:
        print('unique-types: give each type one definition (core/types for what several folders use, '
              'else the folder that uses it), or move a file-private type into an anonymous namespace')
    if failed:
        sys.exit(1)
    print(f'unique-types: {sum(len(v) for v in prod.values())} production type names, each defined once')
PY
)
git ls-files -z -- '*.h' '*.hpp' '*.cpp' '*.cc' | python3 -c "$script" "$0"
