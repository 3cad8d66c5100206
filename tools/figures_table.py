"""figures_table.py - what the figures tools (windows-figures.sh, web-figures.sh) share: reading
Google Benchmark's JSON and the figures programs' "figure NAME VALUE" lines, and printing rows
of a Linux figure beside another with their ratio."""
import json


def show(value):
    """A figure in a column of 12: two decimals below 100, one from there, '-' for none."""
    if isinstance(value, float):
        return f"{value:12.2f}" if abs(value) < 100 else f"{value:12.1f}"
    return f"{value if value is not None else '-':>12}"


def row(what, linux, other, also=""):
    """One row: what, the Linux figure, the other, their ratio when both are there."""
    ratio = f"{other / linux:10.2f}" if linux and other else f"{'':>10}"
    print(f"  {what:<54} {show(linux)} {show(other)} {ratio}{also}")


def medians(path):
    """The median aggregates of a benchmark run's JSON, by run name."""
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    return {r["run_name"]: r for r in runs if r.get("aggregate_name") == "median"}


def figures(path):
    """The figure lines of a figures program's output: NAME -> text, and for NAME_beside
    lines NAME_beside -> {process: value}."""
    values = {}
    for line in open(path):
        words = line.split(maxsplit=2)
        if len(words) < 2 or words[0] != "figure":
            continue
        rest = words[2].strip() if len(words) > 2 else ""
        if words[1].endswith("_beside"):
            process, value = rest.rsplit(maxsplit=1)
            values.setdefault(words[1], {})[process] = float(value)
        else:
            values[words[1]] = rest
    return values
