#version 300 es
// Sun with a filtered shadow map, hemispheric ambient, up to four point lights, distance fog;
// the base colour is the instance colour times the vertex colour times the material's texture.
precision highp float;
precision highp sampler2DShadow;
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec4 vShadow;
in vec2 vUv;
in float vPattern;
uniform vec3 uSunDir;
uniform vec3 uSunColor;
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
uniform vec3 uFogColor;
uniform vec2 uFog;
uniform int uShadows;
uniform sampler2DShadow uShadowMap;
uniform sampler2D uTexture;
uniform float uShadowTexel;
uniform float uAlphaCutoff;
uniform vec3 uEmissive;
uniform int uPointCount;
uniform vec4 uPointPosRange[4];
uniform vec3 uPointColor[4];
out vec4 fragColor;

float shadowAt(vec4 s) {
    vec3 p = s.xyz / s.w * 0.5 + 0.5;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float d = p.z - 0.0004;
    float o = uShadowTexel;
    float sum = texture(uShadowMap, vec3(p.xy + vec2(-o, -o), d));
    sum += texture(uShadowMap, vec3(p.xy + vec2(o, -o), d));
    sum += texture(uShadowMap, vec3(p.xy + vec2(-o, o), d));
    sum += texture(uShadowMap, vec3(p.xy + vec2(o, o), d));
    return sum * 0.25;
}

void main() {
    vec4 texel = texture(uTexture, vUv);
    float alpha = vColor.a * texel.a;
    if (uAlphaCutoff > 0.0 && alpha < uAlphaCutoff) discard;
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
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
    vec3 toLight = -uSunDir;
    float ndl = max(dot(n, toLight), 0.0);
    float shadow = (uShadows == 1 && ndl > 0.0) ? shadowAt(vShadow) : 1.0;
    vec3 hemi = uAmbient * mix(0.65, 1.15, n.y * 0.5 + 0.5);
    vec3 v = normalize(uCameraPos - vWorld);
    vec3 h = normalize(v + toLight);
    float spec = pow(max(dot(n, h), 0.0), 40.0) * 0.18 * ndl * shadow;
    vec3 color = base * (hemi + uSunColor * ndl * shadow) + uSunColor * spec + uEmissive;
    for (int i = 0; i < 4; ++i) {
        if (i >= uPointCount) break;
        vec3 d = uPointPosRange[i].xyz - vWorld;
        float dist = length(d);
        float att = clamp(1.0 - dist / uPointPosRange[i].w, 0.0, 1.0);
        color += base * uPointColor[i] * max(dot(n, d / max(dist, 1e-4)), 0.0) * att * att;
    }
    float dist = length(vWorld - uCameraPos);
    float f = clamp((dist - uFog.x) / max(uFog.y - uFog.x, 1e-3), 0.0, 1.0);
    color = mix(color, uFogColor, f);
    fragColor = vec4(color, alpha);
}
