#!/usr/bin/env bash
# Compares the symbols a built libKQCommon.so exports with the version script:
#   check_exports.sh LIBRARY VERSION_SCRIPT [OBJECT_ARCHIVE]
# Every exported symbol must match a pattern of the script (names inside extern "C++" match
# demangled names, the others the stored names, with the linker's glob rules) and carry the
# script's version; no symbol of the C++ standard library may be exported, and no GNU-unique
# object (nm type u), which would keep the library loaded after dlclose. With the archive of
# the library's objects, every symbol its sources mark for export (default visibility) must be
# exported too, so a new KQ_API function that the script does not list is named here instead of
# surfacing as an undefined reference in some program.
set -euo pipefail
library=$1 script=$2 archive=${3:-}
failures=0
fail() { echo "check_exports: $*" >&2; failures=$((failures + 1)); }

# The script's patterns, by language, from its global section.
c_patterns=() cxx_patterns=() node=""
lang=c section="" expect_brace=0
while read -r token; do
  case $token in
    "") ;;
    global:) section=global ;;
    local:) section=local ;;
    'extern "C++"') expect_brace=1 ;;
    "{") if ((expect_brace)); then lang=cxx; expect_brace=0; fi ;;
    "}") lang=c ;;
    *)
      if [ -z "$section" ]; then node=$token
      elif [ "$section" = global ]; then
        if [ $lang = cxx ]; then cxx_patterns+=("$token"); else c_patterns+=("$token"); fi
      fi ;;
  esac
done < <(perl -0777 -pe 's{/\*.*?\*/}{}gs; s/([{};])/\n$1\n/g; s/(global:|local:)/\n$1\n/g' "$script" |
         sed -e 's/^[[:space:]]*//' -e 's/[[:space:]]*$//' -e '/^;$/d')
[ -n "$node" ] && ((${#c_patterns[@]} + ${#cxx_patterns[@]})) || { echo "check_exports: no patterns read from $script" >&2; exit 2; }

standard_library() {  # demangled
  [[ $1 == std::* || $1 == *" std::"* || $1 == __gnu_cxx::* ]]
}

listed() {  # mangled, demangled
  local p
  for p in "${c_patterns[@]}"; do [[ $1 == $p ]] && return 0; done
  for p in "${cxx_patterns[@]}"; do [[ $2 == $p ]] && return 0; done
  return 1
}

# nm prints "value type name@@version"; the version node itself is an absolute symbol.
mapfile -t rows < <(nm -D --defined-only "$library" | awk '$2 != "A" {print $2, $3}')
((${#rows[@]})) || { echo "check_exports: $library exports nothing" >&2; exit 2; }
mapfile -t demangled < <(printf '%s\n' "${rows[@]}" | sed 's/^[^ ]* //; s/@.*//' | c++filt)
declare -A exported=()
for i in "${!rows[@]}"; do
  type=${rows[i]%% *} versioned=${rows[i]#* }
  name=${versioned%%@*} version=${versioned#"$name"} pretty=${demangled[i]}
  exported[$name]=1
  listed "$name" "$pretty" || fail "exported but not listed in $(basename "$script"): $pretty ($name)"
  [ "$version" = "@@$node" ] || fail "exported without the version $node: $pretty ($name$version)"
  standard_library "$pretty" && fail "C++ standard library symbol exported: $pretty"
  [ "$type" = u ] && fail "GNU-unique object (keeps the library loaded after dlclose): $pretty"
done

if [ -n "$archive" ]; then
  # Defined, global or weak, default visibility. Not the interface: implementation-reserved
  # names, the standard library's template instances, and type information the compiler makes
  # for types other than classes at global scope (function types under clang's UBSan).
  while read -r name; do
    [ -n "${exported[$name]:-}" ] && continue
    [[ $name == __* || $name == _ZT[IS][!0-9]* ]] && continue
    pretty=$(c++filt "$name")
    standard_library "$pretty" && continue
    fail "marked for export but not exported (list it in $(basename "$script")): $pretty ($name)"
  done < <(readelf -sW "$archive" |
           awk '($5 == "GLOBAL" || $5 == "WEAK" || $5 == "UNIQUE") && $6 == "DEFAULT" && $7 != "UND" {print $8}' |
           sort -u)
fi

if ((failures)); then
  echo "check_exports: $failures problem(s) in $library" >&2
  exit 1
fi
echo "check_exports: ${#rows[@]} symbols of $(basename "$library") match $(basename "$script")"
