// Shows the exported recording: the MP4 file beside the page, and the bookmarks and notes of
// the export's metadata. Every text from the metadata goes in as text, never as markup.
(function () {
  function text(id, value) {
    var el = document.getElementById(id);
    if (el) el.textContent = value || '';
  }
  var fileName = typeof g_VqpFileName === 'string' ? g_VqpFileName : '';
  text('title', fileName);
  text('product', typeof g_VqpProductFull === 'string' ? g_VqpProductFull : '');
  text('copyright', typeof g_VqpCopyright === 'string' ? g_VqpCopyright : '');
  if (typeof g_VqpProductShort === 'string') document.title = g_VqpProductShort + ' - ' + fileName;
  var video = document.getElementById('video');
  if (video && fileName) video.src = encodeURIComponent(fileName);

  if (typeof g_VqpHvxData !== 'string' || !g_VqpHvxData) return;
  var doc = new DOMParser().parseFromString(g_VqpHvxData, 'application/xml');
  if (doc.getElementsByTagName('parsererror').length) return;
  var list = document.getElementById('bookmarks');
  var marks = doc.getElementsByTagName('BOOKMARK');
  for (var i = 0; i < marks.length; ++i) {
    var m = marks[i];
    var li = document.createElement('li');
    var start = parseFloat(m.getAttribute('START') || m.getAttribute('POS') || '0');
    var label = (m.getAttribute('NAME') || m.getAttribute('TEXT') || m.textContent || '').trim();
    li.textContent = label;
    li.addEventListener('click', (function (t) {
      return function () { if (video && !isNaN(t)) { video.currentTime = t; video.play(); } };
    })(start));
    list.appendChild(li);
  }
  var notes = doc.getElementsByTagName('FNOTE');
  if (notes.length) text('notes', notes[0].textContent);
})();
