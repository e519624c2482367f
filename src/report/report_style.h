// The style and the one script of the report's pages, written into each page so
// that a page works alone, offline, from any folder.
#pragma once

// Holds the stylesheet and the filter script as raw strings that are written into the pages
// unchanged. The selectors rely on the markup of the page builder: the row's status is a class on
// article and on the spans of the bar. The script hides rows through the hidden attribute, which
// works only because the [hidden] rule is marked important; the display:flex of article.row would
// otherwise win. In print the filter and the page links vanish and the header no longer sticks.
inline constexpr char ReportStyle[] = R"css(
body{font:14px/1.4 sans-serif;margin:0 1.5em;color:#222;background:#fff}
header{position:sticky;top:0;background:#fff;border-bottom:1px solid #ccc;padding:.5em 0;z-index:1}
h1{font-size:1.3em;margin:.2em 0}
h2{font-size:1.1em;margin:1.2em 0 .4em}
h2.look{color:#a40}
h2 small{color:#777;font-weight:normal;font-size:.8em}
nav.pages a,nav.pages strong{margin-right:.4em}
form.filter{margin:.4em 0}
main{display:flex;flex-wrap:wrap;gap:.8em;align-items:flex-start}
main>h2{flex-basis:100%}
main>section,main>form{flex-basis:100%}
article.row{content-visibility:auto;contain-intrinsic-size:36em 280px;display:flex;gap:.6em;width:36em;max-width:100%;border:1px solid #ccc;border-radius:4px;padding:.5em;break-inside:avoid}
article.row.failed,article.row.refused{border-color:#c33;background:#fff4f4}
article.row.warned{border-color:#d90;background:#fffaf0}
.picture{flex:none;width:256px;min-height:64px;display:flex;align-items:center;justify-content:center;background:#111}
.picture img{max-width:256px;height:auto;display:block}
.tile{color:#eee;padding:1em;text-align:center;font-size:.9em}
dl{margin:0;display:grid;grid-template-columns:auto 1fr;gap:0 .6em;font-size:.9em;min-width:0}
dt{color:#666}
dd{margin:0;overflow-wrap:anywhere}
.status{font-weight:bold}
pre.messages{flex-basis:100%;white-space:pre-wrap;font-size:.8em;margin:.4em 0 0;color:#600}
article.row{flex-wrap:wrap}
.bar{display:flex;height:1.2em;width:100%;max-width:40em;border:1px solid #999;margin:.5em 0}
.bar span{display:block;height:100%}
.bar .converted{background:#3a3}.bar .skipped{background:#8bd}.bar .failed{background:#c33}.bar .refused{background:#c7c}
table.counts th{text-align:left;padding-right:1em;font-weight:normal;color:#555}
table.counts td{text-align:right}
[hidden]{display:none!important}
@media print{header{position:static}form.filter,nav.pages{display:none}body{margin:0}
article.row{width:45%;border-color:#999;background:none}.picture{background:none}.tile{color:#333}}
)css";

// Shows a row when it passes both tests: its data-status equals the chosen one, or none is chosen,
// and its text contains the typed words as one run, in any case. The lowered texts are gathered
// once at load, so typing does not read the document again; they include field labels and
// messages. The first apply fills in the count, such as "40 of 40 rows shown". The script stands
// inline in the page, so it must never contain a closing script tag.
inline constexpr char ReportScript[] = R"js(
(function () {
  var status = document.getElementById('status');
  var text = document.getElementById('text');
  var shown = document.getElementById('shown');
  if (!status || !text) return;
  var rows = Array.prototype.slice.call(document.querySelectorAll('article.row'));
  var texts = rows.map(function (row) { return row.textContent.toLowerCase(); });
  function apply() {
    var wanted = status.value, words = text.value.toLowerCase(), count = 0;
    rows.forEach(function (row, index) {
      var visible = (!wanted || row.getAttribute('data-status') === wanted) &&
                    (!words || texts[index].indexOf(words) >= 0);
      row.hidden = !visible;
      if (visible) count++;
    });
    shown.textContent = count + ' of ' + rows.length + ' rows shown';
  }
  status.addEventListener('change', apply);
  text.addEventListener('input', apply);
  apply();
})();
)js";
