# Sourced by the checks that run a program over a table of cases: shows on
# standard error what a case that went wrong gave.
#   report_outcome HEADLINE STDOUT_FILE STDERR_FILE
report_outcome() {
    echo "$1" >&2
    echo "--- standard output:" >&2
    cat "$2" >&2
    echo "--- standard error:" >&2
    cat "$3" >&2
}
