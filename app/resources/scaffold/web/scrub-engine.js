/*
 * Scroll-world engine: a scroll-scrubbed camera flight.
 *
 * Loaded as a plain script; defines window.mountScrollWorld(container, config).
 * config: { brand: { name, href }, hint, diveScroll, connScroll,
 *           sections: [{ id, label, still, clip, accent, eyebrow, title, body, cta? }],
 *           connectors: [url] }
 * Each section gets a dive of diveScroll viewport heights; each connector a
 * passage of connScroll viewport heights. Scrolling scrubs the current clip's
 * time; until a clip can play, its still shows as a poster (no zoom effect).
 * Style variables --sw-progress, --sw-accent and --sw-index live on .sw-root.
 */
(function () {
  'use strict';

  function el(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }

  function number(value, fallback) {
    var n = Number(value);
    return isFinite(n) && n > 0 ? n : fallback;
  }

  function mountScrollWorld(container, config) {
    if (!container || container.dataset.swMounted === 'true') return;
    config = config || {};
    var sections = Array.isArray(config.sections) ? config.sections : [];
    var connectors = Array.isArray(config.connectors) ? config.connectors : [];
    var diveScroll = number(config.diveScroll, 1.3);
    var connScroll = number(config.connScroll, 0.9);
    container.dataset.swMounted = 'true';

    var root = el('div', 'sw-root');
    root.style.position = 'relative';
    var stage = el('div', 'sw-stage');
    stage.style.cssText = 'position:sticky;top:0;height:100vh;overflow:hidden;';
    root.appendChild(stage);

    var brand = config.brand || {};
    if (brand.name) {
      var link = el('a', 'sw-brand', brand.name);
      link.href = brand.href || '#top';
      link.style.cssText = 'position:absolute;top:24px;left:24px;z-index:3;color:inherit;text-decoration:none;letter-spacing:0.2em;';
      stage.appendChild(link);
    }
    if (config.hint) {
      var hint = el('div', 'sw-hint', config.hint);
      hint.style.cssText = 'position:absolute;bottom:24px;left:50%;transform:translateX(-50%);z-index:3;opacity:0.7;';
      stage.appendChild(hint);
    }

    // One segment per dive and per connector between two dives.
    var segments = [];
    sections.forEach(function (section, index) {
      segments.push({ kind: 'dive', section: section, index: index, clip: section.clip, length: diveScroll });
      if (index < sections.length - 1 && connectors[index]) {
        segments.push({ kind: 'connector', section: sections[index + 1], index: index + 1, clip: connectors[index], length: connScroll });
      }
    });
    var total = segments.reduce(function (sum, s) { return sum + s.length; }, 0) || 1;
    root.style.height = (total * 100 + 100) + 'vh';

    var layers = segments.map(function (segment) {
      var layer = el('div', 'sw-layer');
      layer.style.cssText = 'position:absolute;inset:0;opacity:0;transition:opacity 0.3s linear;';
      var poster = segment.section.still || '';
      if (poster) {
        layer.style.backgroundImage = 'url("' + String(poster).replace(/"/g, '%22') + '")';
        layer.style.backgroundSize = 'cover';
        layer.style.backgroundPosition = 'center';
      }
      var video = null;
      if (segment.clip) {
        video = el('video', 'sw-clip');
        video.muted = true;
        video.playsInline = true;
        video.preload = 'auto';
        video.src = segment.clip;
        video.style.cssText = 'position:absolute;inset:0;width:100%;height:100%;object-fit:cover;opacity:0;';
        video.addEventListener('loadeddata', function () { video.style.opacity = '1'; });
        video.addEventListener('error', function () { video.style.display = 'none'; });
        layer.appendChild(video);
      }
      if (segment.kind === 'dive') {
        var copy = el('div', 'sw-copy');
        copy.style.cssText = 'position:absolute;left:8vw;bottom:14vh;max-width:520px;z-index:2;';
        if (segment.section.eyebrow) copy.appendChild(el('div', 'sw-eyebrow', segment.section.eyebrow));
        if (segment.section.title) copy.appendChild(el('h2', 'sw-title', segment.section.title));
        if (segment.section.body) copy.appendChild(el('p', 'sw-body', segment.section.body));
        var cta = segment.section.cta;
        if (cta) {
          [cta.primary, cta.secondary].forEach(function (action, i) {
            if (!action || !action.label) return;
            var a = el('a', i === 0 ? 'sw-cta sw-cta-primary' : 'sw-cta sw-cta-secondary', action.label);
            a.href = action.href || '#';
            copy.appendChild(a);
          });
        }
        layer.appendChild(copy);
      }
      stage.appendChild(layer);
      return { segment: segment, layer: layer, video: video };
    });

    container.appendChild(root);

    var frame = 0;
    function update() {
      frame = 0;
      var rect = root.getBoundingClientRect();
      var viewport = window.innerHeight || 1;
      var scrolled = Math.min(Math.max(-rect.top / viewport, 0), total);
      var progress = scrolled / total;
      var offset = 0;
      var current = layers.length - 1;
      var local = 1;
      for (var i = 0; i < layers.length; i++) {
        var length = layers[i].segment.length;
        if (scrolled < offset + length || i === layers.length - 1) {
          current = i;
          local = Math.min(Math.max((scrolled - offset) / length, 0), 1);
          break;
        }
        offset += length;
      }
      layers.forEach(function (entry, i) {
        entry.layer.style.opacity = i === current ? '1' : '0';
        var video = entry.video;
        if (i === current && video && video.readyState >= 1 && isFinite(video.duration) && video.duration > 0) {
          video.currentTime = local * video.duration;
        }
      });
      var active = layers[current] ? layers[current].segment.section : null;
      root.style.setProperty('--sw-progress', progress.toFixed(4));
      root.style.setProperty('--sw-index', String(layers[current] ? layers[current].segment.index : 0));
      if (active && active.accent) root.style.setProperty('--sw-accent', active.accent);
    }
    function schedule() {
      if (!frame) frame = window.requestAnimationFrame(update);
    }
    window.addEventListener('scroll', schedule, { passive: true });
    window.addEventListener('resize', schedule);
    update();
  }

  window.mountScrollWorld = mountScrollWorld;
})();
