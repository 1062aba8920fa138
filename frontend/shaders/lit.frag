#version 300 es
// The surface's colour (instance colour times vertex colour times the material's texture) under
// the light worked out per vertex, the sun's part filtered through the shadow map (SHADOWS), and
// the fog. ALPHA_MASK variants discard what the material's cutoff masks out; the others never
// discard, so the depth test can reject hidden fragments before they are shaded.
precision highp float;
precision highp sampler2DShadow;
in vec3 vWorld;
in vec4 vColor;
in vec4 vShadow;
in vec2 vUv;
in float vPattern;
in vec3 vAmbient;
in vec3 vSun;
in vec3 vHighlight;
in float vFog;
uniform vec3 uFogColor;
uniform vec3 uEmissive;
uniform sampler2D uTexture;
uniform float uAlphaCutoff;
#ifdef SHADOWS
uniform sampler2DShadow uShadowMap;
#endif
out vec4 fragColor;

#ifdef SHADOWS
float shadowAt(vec4 s) {
    vec3 p = s.xyz / s.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    // One filtered tap: the comparison sampler blends the four texels around the point.
    return texture(uShadowMap, vec3(p.xy, p.z - 0.0004));
}
#endif

void main() {
    vec4 texel = texture(uTexture, vUv);
    float alpha = vColor.a * texel.a;
#ifdef ALPHA_MASK
    if (alpha < uAlphaCutoff) discard;
#endif
    vec3 base = vColor.rgb * texel.rgb;
    if (vPattern > 0.5) {
        // The ground: thin lines every 4 units and a faint 16-unit checker.
        vec2 cell = vWorld.xz / 4.0;
        vec2 w = fwidth(cell);
        vec2 g = abs(fract(cell - 0.5) - 0.5) / max(w, vec2(1e-4));
        float line = 1.0 - clamp(min(g.x, g.y) * 0.7, 0.0, 1.0);
        line *= clamp(1.0 - max(w.x, w.y) * 2.0, 0.0, 1.0);
        vec2 big = floor(vWorld.xz / 16.0);
        float checker = mod(big.x + big.y, 2.0);
        base *= (1.0 - 0.16 * line) * (0.97 + 0.05 * checker);
    }
#ifdef SHADOWS
    float shadow = dot(vSun, vSun) > 0.0 ? shadowAt(vShadow) : 1.0;
#else
    float shadow = 1.0;
#endif
    vec3 color = base * (vAmbient + vSun * shadow) + vHighlight * shadow + uEmissive;
    fragColor = vec4(mix(color, uFogColor, vFog), alpha);
}
