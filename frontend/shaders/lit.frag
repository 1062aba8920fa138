#version 300 es
// The surface's colour under the light worked out per vertex, the sun's part filtered through
// the shadow map (SHADOWS), times the material's picture (TEXTURED) or the ground's grid
// (PATTERN), and the fog. ALPHA_MASK variants discard what the material's cutoff masks out; the
// others never discard, so the depth test can reject hidden fragments before they are shaded.
precision highp float;
precision highp sampler2DShadow;
in vec3 vWorld;
#ifdef TEXTURED
in vec2 vUv;
in vec4 vAmbient;
in vec3 vSun;
in vec3 vHighlight;
uniform sampler2D uTexture;
#else
in vec4 vLit;
in vec3 vSunLit;
#endif
#ifdef SHADOWS
in vec3 vShadow;
uniform sampler2DShadow uShadowMap;
#endif
uniform vec3 uFogColor;
uniform vec2 uFog;             // where it starts and where it hides everything
uniform vec3 uCameraPos;
uniform vec3 uEmissive;
uniform float uAlphaCutoff;
out vec4 fragColor;

void main() {
#ifdef SHADOWS
    // One filtered tap: the comparison sampler blends the four texels around the point. Outside
    // the map nothing is shadowed.
    vec3 s = vShadow;
    float shadow = (s.x <= 0.0 || s.x >= 1.0 || s.y <= 0.0 || s.y >= 1.0 || s.z >= 1.0) ? 1.0 : texture(uShadowMap, s);
#else
    float shadow = 1.0;
#endif
#ifdef TEXTURED
    vec4 texel = texture(uTexture, vUv);
    float alpha = vAmbient.a * texel.a;
    vec3 color = texel.rgb * (vAmbient.rgb + vSun * shadow) + vHighlight * shadow;
#else
    float alpha = vLit.a;
    vec3 color = vLit.rgb + vSunLit * shadow;
#endif
#ifdef ALPHA_MASK
    if (alpha < uAlphaCutoff) discard;
#endif
#ifdef PATTERN
    // The ground: thin lines every 4 units and a faint 16-unit checker.
    vec2 cell = vWorld.xz / 4.0;
    vec2 w = fwidth(cell);
    vec2 g = abs(fract(cell - 0.5) - 0.5) / max(w, vec2(1e-4));
    float line = 1.0 - clamp(min(g.x, g.y) * 0.7, 0.0, 1.0);
    line *= clamp(1.0 - max(w.x, w.y) * 2.0, 0.0, 1.0);
    vec2 big = floor(vWorld.xz / 16.0);
    float checker = mod(big.x + big.y, 2.0);
    color *= (1.0 - 0.16 * line) * (0.97 + 0.05 * checker);
#endif
    color += uEmissive;
    // Per fragment, so that a large flat piece (a ground, a street) needs no vertices inside it.
    float fog = clamp((length(vWorld - uCameraPos) - uFog.x) / max(uFog.y - uFog.x, 1e-3), 0.0, 1.0);
    fragColor = vec4(mix(color, uFogColor, fog), alpha);
}
