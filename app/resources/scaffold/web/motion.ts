/**
 * Cinematic Websites — GSAP motion pack (Next.js / TypeScript)
 *
 * The scaffold ships this file as lib/motion.ts. Start it once from the root
 * layout with `initOrvaneMotion({ intensity })`; it returns a clean-up to call
 * on route change or unmount.
 *
 * - "subtle" and "standard": light reveals (Basic Static Web).
 * - "high" and "cinematic": add pin, scrub, parallax and throughline
 *   (Cinematic Static Web).
 */
import gsap from 'gsap';
import { ScrollTrigger } from 'gsap/ScrollTrigger';

gsap.registerPlugin(ScrollTrigger);

export type MotionIntensity = 'subtle' | 'standard' | 'high' | 'cinematic';

type IntensityConfig = { y: number; dur: number; stagger: number; scrub: boolean };

const INTENSITY: Record<MotionIntensity, IntensityConfig> = {
  subtle: { y: 16, dur: 0.45, stagger: 0.06, scrub: false },
  standard: { y: 28, dur: 0.65, stagger: 0.08, scrub: false },
  high: { y: 40, dur: 0.8, stagger: 0.1, scrub: true },
  cinematic: { y: 48, dur: 0.95, stagger: 0.12, scrub: true },
};

function prefersReducedMotion(): boolean {
  return window.matchMedia('(prefers-reduced-motion: reduce)').matches;
}

function all<T extends Element = HTMLElement>(selector: string, root: ParentNode = document): T[] {
  return Array.from(root.querySelectorAll<T>(selector));
}

/** Wraps each word of the element's text in an inline-block span.word (once per element). */
export function splitWords(el: HTMLElement): HTMLElement[] {
  if (el.dataset.splitReady === 'true') {
    return all<HTMLElement>('.word', el);
  }
  const text = el.textContent || '';
  el.textContent = '';
  const words: HTMLElement[] = [];
  text.split(/(\s+)/).forEach((part) => {
    if (!part) return;
    if (/^\s+$/.test(part)) {
      el.appendChild(document.createTextNode(part));
      return;
    }
    const span = document.createElement('span');
    span.className = 'word';
    span.style.display = 'inline-block';
    span.textContent = part;
    el.appendChild(span);
    words.push(span);
  });
  el.dataset.splitReady = 'true';
  return words;
}

function showFinalState(): void {
  const selectors = [
    '[data-reveal]',
    '[data-reveal-stagger] > *',
    '[data-split]',
    '[data-hero-visual]',
    '[data-scene-reveal]',
    '[data-content-gate]',
    '[data-clip-reveal]',
  ];
  all<HTMLElement>(selectors.join(',')).forEach((node) => {
    node.style.opacity = '1';
    node.style.transform = 'none';
    node.style.filter = 'none';
    node.style.clipPath = 'none';
    node.style.visibility = 'visible';
  });
  all<HTMLElement>('[data-loader]').forEach((loader) => {
    loader.style.display = 'none';
  });
  document.body.classList.remove('is-loading');
}

function setBodyBackground(color: string | undefined): void {
  if (!color) return;
  gsap.to(document.body, { backgroundColor: color, duration: 0.6, ease: 'power2.out', overwrite: 'auto' });
}

/** @returns cleanup — call on Next.js route change / unmount */
export function initOrvaneMotion(opts: { intensity?: MotionIntensity } = {}): () => void {
  const intensity: MotionIntensity = opts.intensity || 'cinematic';
  const cfg = INTENSITY[intensity] || INTENSITY.standard;
  const heavy = intensity === 'high' || intensity === 'cinematic';
  const cinematic = intensity === 'cinematic';

  ScrollTrigger.getAll().forEach((t) => t.kill());
  gsap.globalTimeline.clear();
  document.documentElement.classList.add('motion-ready');

  if (prefersReducedMotion()) {
    showFinalState();
    return () => {};
  }

  const ctx = gsap.context(() => {
    // Loader, content gate and scene reveal (heavy only).
    let heroDelay = 0;
    const loader = document.querySelector<HTMLElement>('[data-loader]');
    const gate = document.querySelector<HTMLElement>('[data-content-gate]');
    if (heavy && loader) {
      document.body.classList.add('is-loading');
      const bar = loader.querySelector<HTMLElement>('[data-loader-progress]');
      const tl = gsap.timeline();
      if (bar) {
        tl.fromTo(bar, { scaleX: 0, transformOrigin: 'left center' }, {
          scaleX: 1,
          duration: cinematic ? 1.15 : 0.75,
          ease: 'power2.inOut',
        });
      } else {
        tl.to({}, { duration: cinematic ? 0.9 : 0.55 });
      }
      tl.to(loader, { autoAlpha: 0, duration: 0.42, ease: 'power1.out' });
      if (gate) tl.set(gate, { autoAlpha: 1 });
      tl.from(all('[data-scene-reveal]'), {
        y: cinematic ? 36 : 22,
        opacity: 0,
        stagger: cinematic ? 0.07 : 0.05,
        duration: cfg.dur,
        ease: 'power3.out',
      });
      tl.add(() => {
        loader.style.display = 'none';
        document.body.classList.remove('is-loading');
      });
      heroDelay = tl.duration();
    } else if (gate) {
      gsap.set(gate, { autoAlpha: 1 });
    }

    // Hero timeline.
    const hero = document.querySelector<HTMLElement>('[data-hero]');
    if (hero) {
      const tl = gsap.timeline({ delay: heroDelay });
      all<HTMLElement>('[data-split]', hero).forEach((el) => {
        tl.from(splitWords(el), {
          y: cfg.y * 0.6,
          opacity: 0,
          stagger: cinematic ? 0.04 : 0.03,
          duration: cfg.dur,
          ease: 'power3.out',
        }, 0);
      });
      const parts = all<HTMLElement>('[data-reveal]', hero);
      if (parts.length) {
        tl.from(parts, { y: cfg.y, opacity: 0, stagger: cfg.stagger, duration: cfg.dur, ease: 'power2.out' }, 0.1);
      }
      const visual = hero.querySelector<HTMLElement>('[data-hero-visual]');
      if (heavy && visual) {
        tl.from(visual, { scale: 1.08, opacity: 0, duration: cfg.dur * 1.4, ease: 'power2.out' }, 0);
      }
    }

    // Reveals outside the hero.
    all<HTMLElement>('[data-reveal]')
      .filter((el) => !el.closest('[data-hero]'))
      .forEach((el, index) => {
        const kind = el.getAttribute('data-reveal') || 'up';
        const from: gsap.TweenVars = { opacity: 0 };
        if (kind === 'left') from.x = -cfg.y;
        else if (kind === 'right') from.x = cfg.y;
        else if (kind === 'scale') from.scale = 0.92;
        else if (kind === 'blur') {
          from.y = cfg.y / 2;
          from.filter = 'blur(12px)';
        } else from.y = cfg.y;
        gsap.from(el, {
          ...from,
          duration: cfg.dur,
          delay: (index % 3) * 0.02,
          ease: 'power2.out',
          scrollTrigger: { trigger: el, start: 'top 88%', once: true },
        });
      });

    all<HTMLElement>('[data-reveal-stagger]').forEach((group) => {
      gsap.from(Array.from(group.children), {
        y: cfg.y * 0.85,
        opacity: 0,
        duration: cfg.dur * 0.9,
        stagger: cfg.stagger,
        ease: 'power2.out',
        scrollTrigger: { trigger: group, start: 'top 85%', once: true },
      });
    });

    // Header compaction and scroll progress.
    const nav = document.querySelector<HTMLElement>('[data-nav-shrink]');
    if (nav) {
      ScrollTrigger.create({
        start: 40,
        end: 'max',
        onToggle: (self) => nav.classList.toggle('is-compact', self.isActive),
      });
    }
    if (heavy) {
      const progress = document.querySelector<HTMLElement>('[data-scroll-progress]');
      const percent = document.querySelector<HTMLElement>('[data-scroll-percent]');
      if (progress || percent) {
        ScrollTrigger.create({
          start: 0,
          end: 'max',
          onUpdate: (self) => {
            if (progress) gsap.set(progress, { scaleX: self.progress, transformOrigin: 'left center' });
            if (percent) percent.textContent = `${Math.round(self.progress * 100)}%`;
          },
        });
      }
    }

    if (heavy) {
      all<HTMLElement>('[data-hero-product]').forEach((el) => {
        gsap.set(el.parentElement || el, { perspective: 900 });
        gsap.fromTo(el, { scale: cinematic ? 1.18 : 1.08, rotateY: cinematic ? -12 : -6 }, {
          scale: 1,
          rotateY: 0,
          ease: 'none',
          scrollTrigger: { trigger: el.closest('[data-hero]') || el, start: 'top top', end: 'bottom top', scrub: true },
        });
      });

      all<HTMLElement>('[data-clip-reveal]').forEach((el) => {
        gsap.fromTo(el, { clipPath: 'inset(12% round 16px)', scale: 1.06 }, {
          clipPath: 'inset(0% round 0px)',
          scale: 1,
          ease: 'power2.out',
          duration: cfg.dur,
          scrollTrigger: cinematic
            ? { trigger: el, start: 'top 80%', end: 'top 35%', scrub: 0.6 }
            : { trigger: el, start: 'top 80%', once: true },
        });
      });

      all<HTMLElement>('[data-marquee]').forEach((marquee) => {
        const inner = marquee.querySelector<HTMLElement>('[data-marquee-inner]');
        if (!inner) return;
        if (inner.dataset.marqueeDoubled !== 'true') {
          inner.innerHTML += inner.innerHTML;
          inner.dataset.marqueeDoubled = 'true';
        }
        gsap.to(inner, { xPercent: -50, duration: cinematic ? 22 : 28, ease: 'none', repeat: -1 });
      });

      all<HTMLElement>('[data-pin-story]').forEach((story) => {
        const stages = all<HTMLElement>('[data-pin-stage]', story);
        const previews = all<HTMLElement>('[data-hero-preview]', story);
        const dock = story.querySelector<HTMLElement>('[data-chapter-dock]');
        const links = dock ? all<HTMLElement>('[data-chapter-link]', dock) : [];
        const count = Math.max(stages.length, 2);
        let active = -1;
        const activate = (index: number) => {
          if (index === active) return;
          active = index;
          const stage = stages[index];
          const background = stage ? stage.getAttribute('data-chapter-bg') || undefined : undefined;
          setBodyBackground(background);
          previews.forEach((p, i) => {
            p.classList.toggle('is-active', i === index);
            if (i === index) p.setAttribute('aria-current', 'true');
            else p.removeAttribute('aria-current');
          });
          links.forEach((l, i) => l.classList.toggle('is-active', i === index));
          document.dispatchEvent(new CustomEvent('orvane:chapter', { detail: { index, background } }));
        };
        ScrollTrigger.create({
          trigger: story,
          start: 'top top',
          end: `+=${count * (cinematic ? 120 : 90)}%`,
          pin: true,
          scrub: 0.65,
          onUpdate: (self) => {
            if (!stages.length) return;
            activate(Math.min(stages.length - 1, Math.floor(self.progress * stages.length)));
          },
        });
      });

      all<HTMLElement>('[data-parallax]').forEach((el) => {
        const factor = parseFloat(el.getAttribute('data-parallax') || '') || 0.25;
        gsap.to(el, {
          yPercent: -factor * (cinematic ? 28 : 18),
          ease: 'none',
          scrollTrigger: { trigger: el, start: 'top bottom', end: 'bottom top', scrub: true },
        });
      });

      all<HTMLElement>('[data-scale-scrub]').forEach((el) => {
        gsap.fromTo(el, { scale: cinematic ? 1.25 : 1.12 }, {
          scale: 1,
          ease: 'none',
          scrollTrigger: { trigger: el, start: 'top bottom', end: 'center center', scrub: true },
        });
      });

      all<HTMLElement>('[data-stack-cards]').forEach((stack) => {
        const cards = all<HTMLElement>('[data-stack-card]', stack);
        cards.forEach((card, index) => {
          const shrink = Math.max(0.92, 1 - (cards.length - index - 1) * 0.03);
          gsap.to(card, {
            scale: shrink,
            ease: 'none',
            scrollTrigger: { trigger: card, start: 'top 18%', endTrigger: stack, end: 'bottom 18%', pin: true, pinSpacing: false, scrub: true },
          });
        });
      });

      all<HTMLElement>('[data-count]').forEach((el) => {
        const target = parseFloat(el.getAttribute('data-count') || '0') || 0;
        const whole = Number.isInteger(target);
        const counter = { value: 0 };
        gsap.to(counter, {
          value: target,
          duration: 1.4,
          ease: 'power1.out',
          scrollTrigger: { trigger: el, start: 'top 85%', once: true },
          onUpdate: () => {
            el.textContent = whole ? String(Math.round(counter.value)) : counter.value.toFixed(1);
          },
        });
      });

      const sections = all<HTMLElement>('[data-section]');
      const throughline =
        document.body.hasAttribute('data-motion-throughline') ||
        document.querySelector('[data-motion-throughline]') !== null ||
        sections.length >= 2;
      if (throughline) {
        sections.forEach((section, index) => {
          ScrollTrigger.create({
            trigger: section,
            start: 'top 72%',
            end: 'bottom 28%',
            onToggle: (self) => {
              section.classList.toggle('is-active-section', self.isActive);
              if (!self.isActive) return;
              const background = section.getAttribute('data-section-bg') || undefined;
              setBodyBackground(background);
              document.dispatchEvent(
                new CustomEvent('orvane:section', { detail: { index, id: section.id, background } }),
              );
            },
          });
        });
      }

      all<HTMLElement>('[data-motion-motif]').forEach((el) => {
        const section = el.closest<HTMLElement>('[data-section]') || el;
        gsap.fromTo(el, { scale: cinematic ? 1.12 : 1.06, rotate: cinematic ? -4 : -2 }, {
          scale: 1,
          rotate: 0,
          ease: 'none',
          scrollTrigger: { trigger: section, start: 'top bottom', end: 'bottom top', scrub: true },
        });
      });
    }

    if (cinematic) {
      all<HTMLElement>('[data-hscroll]').forEach((section) => {
        const track = section.querySelector<HTMLElement>('[data-hscroll-track]');
        if (!track) return;
        const distance = () => Math.max(0, track.scrollWidth - section.clientWidth);
        gsap.to(track, {
          x: () => -distance(),
          ease: 'none',
          scrollTrigger: { trigger: section, start: 'top top', end: () => `+=${distance()}`, pin: true, scrub: 0.8, invalidateOnRefresh: true },
        });
      });
    }
  });

  ScrollTrigger.refresh();
  return () => ctx.revert();
}
