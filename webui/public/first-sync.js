// Starts the first full sync while the page's module still loads: the engine's longest reply then
// overlaps loading and mounting. The torrent store takes this request for its first pass, once.
(function () {
  var reply = fetch('api/v2/sync/maindata?rid=0', { credentials: 'same-origin' });
  // Its failure is the store's to handle, whenever it takes the request.
  reply.catch(function () {});
  window.kivoFirstSync = reply;
})();
